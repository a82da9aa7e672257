// The edge cases of each scanner over small sources: whole symbol lists as rows.
#include "code_symbols_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv::pilot;
using zorv::pilot::code_symbols_test::symbolRows;

namespace {

// Dropping empty parts lets the raw strings open and close with a line break. The tests compare
// whole lists, so the order of the rows counts as well as their text.
QStringList edgeRows(const char *rows) {
    return QString::fromUtf8(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The same lines read as JavaScript and as TypeScript.
const char *const kEdgeScriptSource = R"SRC(import { aVeryLongName, anotherVeryLongName, yetAnotherName, andMore } from './modules/x';
const fs = require('fs');
require('dotenv').config();
export default App;
export { a, b };
export function* walk(node) {
}
async function load() {
}
function *walk(node) {
}
const cb: Handler = () => {};
  class Indented {
  }
class Plain {
  method() {
  }
}
)SRC";

} // namespace

TEST(JavaScanner, TellsConstructorsFromCallsAndKeepsOpenRanges) {
    const char *source = R"SRC(public class Outer {
    public class Nested {
    }
    @Inject public Outer(Bar b) {
    }
    private Outer() {}
    Outer of() { return null; }
    public Outer copy() { return new Outer(); }
    String getFoo() { return get(); }
    void get() {}
    void settle() {}
    public static final int LIMIT = 10;
    private List<String> names = new ArrayList<>();
    return total;
}
class Open {
    void never() {
)SRC";
    // Types come first, then members, then variables, whatever their place in the text. getFoo is
    // a getter, while get and settle stay methods although they begin like accessors. Nested and
    // the field names have no row, and the unclosed Open and never end in "?".
    const char *rows = R"ROWS(
class Outer 1-15 | public class Outer {
class Open 16-? | class Open {
constructor Outer [Outer] (public) 4-5 | @Inject public Outer(Bar b) {
constructor Outer [Outer] (private) 6-6 | private Outer() {}
method of [Outer] 7-7 | Outer of() { return null; }
method copy [Outer] (public) 8-8 | public Outer copy() { return new Outer(); }
getter getFoo [Outer] 9-9 | String getFoo() { return get(); }
method get [Outer] 10-10 | void get() {}
method settle [Outer] 11-11 | void settle() {}
method never [Open] 17-? | void never() {
variable LIMIT (public) 12-12 | public static final int LIMIT = 10;
variable total 14-14 | return total;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("Edge.java"), QString::fromUtf8(source)), edgeRows(rows));
}

// A visible mark stands for the carriage return in both source and rows, and is swapped for the
// real character before the comparison. The member decorator keeps it in name and text, while the
// class decorator loses it.
TEST(PythonScanner, KeepsTheCarriageReturnOfAMemberDecorator) {
    const QString source = QString::fromUtf8(R"SRC(class A:<CR>
    @deco<CR>
    def m(self):<CR>
        pass<CR>
<CR>
@wrap<CR>
class B:<CR>
    pass<CR>
)SRC").replace(QStringLiteral("<CR>"), QStringLiteral("\r"));
    const char *rows = R"ROWS(
class A 1-5 | class A:
class B 7-9 | class B:
decorator @wrap [B] 6-6 | @wrap
decorator @deco<CR> [m] 2-2 | @deco<CR>
method m [A] 3-5 | def m(self):
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("crlf.py"), source), edgeRows(rows).replaceInStrings(QStringLiteral("<CR>"), QStringLiteral("\r")));
}

// The type name followed by a parenthesis is enough for a constructor row, even at the end of
// fooBar. A class that is not in the first column gives none.
TEST(DartScanner, FindsConstructorsAnywhereAndJoinsSignatures) {
    const char *source = R"SRC(  class Indented {
  }
library foo;
class Bar {
  void fooBar() {
    return Bar(1);
    await load();
  }
}
extension StringX on String {
}
extension ListX<T> on List<T> {
  T first2() => this[0];
}
mixin Walker on Animal {
  void walk() {}
}
enum Color with Named {
  red;
}
void top(int a,
    int b) =>
    a + b;
)SRC";
    const char *rows = R"ROWS(
import foo; 3-3 | library foo;
class Bar 4-9 | class Bar {
enum Color 18-20 | enum Color with Named {
mixin Walker 15-17 | mixin Walker on Animal {
extension StringX 10-11 | extension StringX on String {
extension ListX 12-14 | extension ListX<T> on List<T> {
constructor Bar [Bar] 5-8 | void fooBar() {
constructor Bar [Bar] 6-10 | return Bar(1);
method load [Bar] 7-10 | await load();
method first2 [ListX] 13-13 | T first2() => this[0];
method walk [Walker] 16-16 | void walk() {}
function top 21-22 | void top(int a, int b) =>
variable foo 3-3 | library foo;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.dart"), QString::fromUtf8(source)), edgeRows(rows));
}

TEST(GoScanner, KeepsBlocksOpenUntilAClosingLine) {
    const char *source = R"SRC(func (l *List[T]) Len() int {
}
var ( x = 1 )
y = 2
)
import ("fmt")
type Celsius float64
type Weekday int
type Group (
const (
	A = 1
	Only
)
x := 1
)SRC";
    // The variables stand before the method although it comes first in the text. Types over a
    // plain name, such as Celsius, and the one-line import have no row.
    const char *rows = R"ROWS(
variable y 4-4 | y = 2
variable A 11-11 | A = 1
variable Only 12-12 | Only
method Len 1-2 | func (l *List[T]) Len() int {
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.go"), QString::fromUtf8(source)), edgeRows(rows));
}

TEST(CCppScanner, SkipsIndentedTypesPointersAndKeywords) {
    const char *source = R"SRC(typedef enum Mode {
  A
} Mode;
struct Point : public Base {
  int x;
  void move(int dx);
};
    class Inner {
    };
else if (x) {
static int (*fp)(int);
int longestFunctionNameEverWrittenInThisCodebaseForTesting(int firstArgument, int secondArgument, int third);
double area() const = 0;
)SRC";
    const char *rows = R"ROWS(
struct Point 4-7 | struct Point : public Base {
enum Mode 1-3 | typedef enum Mode {
method move [Point] 6-8 | void move(int dx);
function longestFunctionNameEverWrittenInThisCodebaseForTesting 12-? | int longestFunctionNameEverWrittenInThisCodebaseForTesting(int firstArgument, int secondArgument, in...
function area 13-? | double area() const = 0;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.h"), QString::fromUtf8(source)), edgeRows(rows));
}

TEST(JsTsScanner, ReadsFirstColumnJavaScriptOnly) {
    const char *source = kEdgeScriptSource;
    // The import's name is cut after 80 characters, while its 90-character text stays whole. There
    // is no row for fs, the export list, the walk with the star beside its name, the typed cb,
    // Indented or method.
    const char *rows = R"ROWS(
import import { aVeryLongName, anotherVeryLongName, yetAnotherName, andMore } from './m... 1-1 | import { aVeryLongName, anotherVeryLongName, yetAnotherName, andMore } from './modules/x';
import require('dotenv').config(); 3-3 | require('dotenv').config();
import export default App; 4-4 | export default App;
class Plain 15-18 | class Plain {
function walk 6-7 | export function* walk(node) {
function load 8-9 | async function load() {
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.js"), QString::fromUtf8(source)), edgeRows(rows));
}

// Lines inside a docstring are read like code, so "from here on" becomes an import. Indented
// imports count as well, but the indented CONSTANT does not.
TEST(PythonScanner, FindsNestedFunctionsAndDocstringImports) {
    const char *source = R"SRC(class A:
    def m(self):
        pass

def f():
    """
    from here on
    """
    import json
    def inner():
        pass
class Outer:
    class Inner:
        def deep(self):
            pass
import a_very_long_module_name_that_goes_on.and_on.and_on.and_on_and_on_and_on_and_on_x
    CONSTANT = 1
)SRC";
    const char *rows = R"ROWS(
import from here on 7-7 | from here on
import import json 9-9 | import json
import import a_very_long_module_name_that_goes_on.and_on.and_on.and_on_and_on_and_on_a... 16-16 | import a_very_long_module_name_that_goes_on.and_on.and_on.and_on_and_on_and_on_and_on_x
class A 1-4 | class A:
class Outer 12-15 | class Outer:
method m [A] 2-4 | def m(self):
function f 5-11 | def f():
function inner 10-11 | def inner():
method deep [Outer] 14-15 | def deep(self):
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.py"), QString::fromUtf8(source)), edgeRows(rows));
}

// The use line inside push is still listed, and a mod line counts as an import.
TEST(RustScanner, ReadsGenericImplsExternFunctionsAndBindings) {
    const char *source = R"SRC(pub(crate) struct Inner {
}
impl<T> Stack<T> {
    fn push(&mut self) {
        use std::fmt;
    }
}
pub async fn fetch(url: &str) -> Result<String> {
}
extern "C" fn callback(x: i32) {
}
mod tests {
}
const MAX: usize = 10;
let (a, b) = pair;
pub trait Shape {
}
pub enum Kind {
}
fn run() { // start
}
)SRC";
    // Inner with its pub(crate), the tuple binding and run, whose brace is followed by a comment,
    // have no row. The trait and the enum come before the impl, though they stand below it in the
    // text.
    const char *rows = R"ROWS(
import use std::fmt; 5-5 | use std::fmt;
import tests 12-12 | mod tests {
trait Shape (public) 16-17 | pub trait Shape {
enum Kind (public) 18-19 | pub enum Kind {
impl Stack 3-7 | impl<T> Stack<T> {
method push [Stack] 4-6 | fn push(&mut self) {
function fetch (public) 8-9 | pub async fn fetch(url: &str) -> Result<String> {
function callback 10-11 | extern "C" fn callback(x: i32) {
variable MAX 14-14 | const MAX: usize = 10;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.rs"), QString::fromUtf8(source)), edgeRows(rows));
}

// Reads the same text as the JavaScript test and expects the same rows, so a change to the shared
// source moves the line numbers in both.
TEST(JsTsScanner, ReadsTsxAsTypeScript) {
    const char *source = kEdgeScriptSource;
    const char *rows = R"ROWS(
import import { aVeryLongName, anotherVeryLongName, yetAnotherName, andMore } from './m... 1-1 | import { aVeryLongName, anotherVeryLongName, yetAnotherName, andMore } from './modules/x';
import require('dotenv').config(); 3-3 | require('dotenv').config();
import export default App; 4-4 | export default App;
class Plain 15-18 | class Plain {
function walk 6-7 | export function* walk(node) {
function load 8-9 | async function load() {
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("edge.tsx"), QString::fromUtf8(source)), edgeRows(rows));
}

// With no class around it the method has no parent to name and is listed as a function.
TEST(JavaScanner, GivesAFragmentsMethodsAsFunctions) {
    const char *source = R"SRC(    void loose(int x) {
    }
)SRC";
    const char *rows = R"ROWS(
function loose 1-2 | void loose(int x) {
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("frag.java"), QString::fromUtf8(source)), edgeRows(rows));
}

TEST(GenericScanner, ListsImportLikeLinesAndKeywordsInTextOrder) {
    const char *source = R"SRC(#include <x>
use strict;
require('y')
from z import w
class A def f(
function go (
)SRC";
    const char *rows = R"ROWS(
variable 7 lines 1-7
import #include <x> 1-1 | #include <x>
import use strict; 2-2 | use strict;
import require('y') 3-3 | require('y')
import from z import w 4-4 | from z import w
class A 5-? | class A def f(
function go 6-? | function go (
function f 5-? | class A def f(
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("mixed.txt"), QString::fromUtf8(source)), edgeRows(rows));
}
