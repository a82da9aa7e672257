#pragma once
// The details dialog of the note views ("详情信息"): the note's name, its uuid with a copy
// button, the size of its stored content and its creation and update times.
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zorv {

class ZorvNoteController;

struct NoteInfoFields {
    QString name;
    QString uuid;
    qsizetype contentLength = 0; // UTF-16 code units of the stored content
    std::optional<Moment> createTime;
    std::optional<Moment> updateTime;

    static NoteInfoFields of(const ZorvNoteController &controller);
    // L / 1024 with two decimals, then "kb": 2048 gives "2.00kb".
    static QString sizeText(qsizetype length);
    // The time as the note views write it; "--" before the record has loaded.
    static QString timeText(const std::optional<Moment> &time);
};

// The dialog's card, for showing and for tests.
QWidget *buildNoteInfoCard(const NoteInfoFields &fields);
QCoro::Task<> showNoteInfoDialog(QWidget *context, NoteInfoFields fields);

} // namespace zorv
