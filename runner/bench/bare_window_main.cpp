// A bare Qt window of the program's size, built as the program is: what the cold-start
// harness (cold_start_program_bench.cpp) measures the program against.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
