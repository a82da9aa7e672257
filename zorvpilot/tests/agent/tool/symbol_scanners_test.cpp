// Each scanner over a small source of its language: the whole symbol list, as
// rows of kind, name, parent, access, line range and signature.
#include "code_symbols_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv::pilot;
using zorv::pilot::code_symbols_test::symbolRows;

namespace {

// Turns a raw string of expected rows into the list that symbolRows is compared with. The literals
// open and close with a newline, and SkipEmptyParts drops the empty pieces this makes. The
// comparison is of whole lists, so a missing, extra or reordered row fails the test.
QStringList scannerRows(const char *rows) {
    return QString::fromUtf8(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The same lines read as JavaScript and as TypeScript.
const char *const kScriptSource = R"SRC(import React from 'react';
export default function main() {
}
export const limit = 5;
export const handler = async (event) => {
};
const square = x => x * x;
let count: number = 0;
let total = 0;
export interface Props {
}
type ID = string | number;
export const enum Dir {
}
namespace Utils {
}
@Injectable()
export abstract class Repo<T> extends Base<T> {
}
function init() { // setup
}
)SRC";

} // namespace

// The expected rows hold the scanner to its present reading, odd results included, so a change in
// its patterns shows up here. The dart:math import and class A have a trailing comment and give no
// row. Sealed gives none either, so its m is listed as a function without a parent.
TEST(DartScanner, KeepsTheQuirksOfDartSources) {
    const char *source = R"SRC(import 'dart:math'; // note
import 'package:a/b.dart';
library a.b;
part of 'x.dart';
abstract class Shape {
  int get size => 3;
  set size(int v) {}
  Shape.fromJson(Map m) {}
  void reset();
  double total(int a,
      int b,
      int c) {
    return total;
  }
  bool operator ==(Object other) {
    return true;
  }
  int operator []=(int i, int v) => 0;
}
sealed class Sealed {
  void m() {}
}
extension on String {
  int twice() => 2;
}
extension ListX <T> on List<T> {
}
class A { // note
}
typedef Cb = void Function();
)SRC";
    const char *rows = R"ROWS(
import import 'package:a/b.dart' 2-2 | import 'package:a/b.dart';
import a.b; 3-3 | library a.b;
import part of 'x.dart'; 4-4 | part of 'x.dart';
class Shape 5-19 | abstract class Shape {
extension extension on String 23-25 | extension on String {
extension ListX 26-27 | extension ListX <T> on List<T> {
typedef Cb 30-30 | typedef Cb = void Function();
getter size [Shape] 6-6 | int get size => 3;
setter size [Shape] 7-7 | set size(int v) {}
constructor Shape.fromJson [Shape] 8-8 | Shape.fromJson(Map m) {}
method reset [Shape] 9-14 | void reset();
method total [Shape] 10-14 | double total(int a, int b, int c) {
method operator == [Shape] 15-17 | bool operator ==(Object other) {
method operator []= [Shape] 18-18 | int operator []=(int i, int v) => 0;
function m 21-21 | void m() {}
method twice [on] 24-24 | int twice() => 2;
variable size 6-6 | int get size => 3;
variable total 13-13 | return total;
variable true 16-16 | return true;
variable Cb 30-30 | typedef Cb = void Function();
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("shapes.dart"), QString::fromUtf8(source)), scannerRows(rows));
}

// Decorators decide the kind of the function below them: @property makes a getter, @name.setter a
// setter and @staticmethod a method, even outside a class. Those three get no row of their own. Of
// the stacked @a and @b only the nearer one is listed, with f as its parent.
TEST(PythonScanner, ReadsDecoratorsBlocksAndModuleConstants) {
    const char *source = R"SRC(import os
from a import b
@a
@b
def f():
    pass

class A:
    @property
    def name(self):
        return 1

    @name.setter
    def name(self, v):
        pass

@staticmethod
def s():
    pass
MAX_SIZE = 10
FLAG == 1
max_size = 10
CONFIG: dict = {}
# def hidden():
async def load():
    return 2
)SRC";
    const char *rows = R"ROWS(
import import os 1-1 | import os
import from a import b 2-2 | from a import b
class A 8-16 | class A:
decorator @b [f] 4-4 | @b
function f 5-7 | def f():
getter name [A] 10-12 | def name(self):
setter name [A] 14-16 | def name(self, v):
method s 18-19 | def s():
function load 25-27 | async def load():
variable MAX_SIZE 20-20 | MAX_SIZE = 10
variable FLAG 21-21 | FLAG == 1
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("app.py"), QString::fromUtf8(source)), scannerRows(rows));
}

// A get, set or is prefix counts only before a capital letter: getName is a getter, getaway a
// plain method. Inner gives no row, so innerRun falls to Foo, the class around it.
TEST(JavaScanner, GivesMembersTheirTypeAccessAndConstructors) {
    const char *source = R"SRC(package com.x.y;
import java.util.List;
public class Foo {
    int a, b;
    public Foo(int x) {
        Foo f = new Foo(1);
        return Foo.of();
    }
    public String getName() {
        return compute(x);
    }
    boolean isReady() { return true; }
    void setName(String n) {}
    void getaway() {}
    class Inner {
        void innerRun() {}
    }
    int skip(); // note
}
public interface Task {
    void run();
}
@interface Marker {
}
)SRC";
    // Calls inside bodies can be read as methods, as with new Foo(1) and compute(x), while the
    // dotted Foo.of() is not. Having no braces of their own, they end at the next line that closes
    // a newly opened brace: compute starts at 10, passes the closing brace on 11 and ends at 12
    // with the body of isReady. Access is printed where the source says public.
    const char *rows = R"ROWS(
import com.x.y 1-1 | package com.x.y;
import import java.util.List 2-2 | import java.util.List;
annotation @Marker 23-24 | @interface Marker {
interface Task 20-22 | public interface Task {
class Foo 3-19 | public class Foo {
constructor Foo [Foo] (public) 5-8 | public Foo(int x) {
method Foo [Foo] 6-9 | Foo f = new Foo(1);
getter getName [Foo] (public) 9-11 | public String getName() {
method compute [Foo] 10-12 | return compute(x);
getter isReady [Foo] 12-12 | boolean isReady() { return true; }
setter setName [Foo] 13-13 | void setName(String n) {}
method getaway [Foo] 14-14 | void getaway() {}
method innerRun [Foo] 16-16 | void innerRun() {}
method run [Task] 21-23 | void run();
variable b 4-4 | int a, b;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("Foo.java"), QString::fromUtf8(source)), scannerRows(rows));
}

// The qualifier before the double colon supplies the parent, so Widget gets members although the
// source declares no class of that name. The destructor, the function pointer typedef and the
// prototype with a trailing comment give no rows.
TEST(CCppScanner, FindsQualifiedMembersAndPrototypeEnds) {
    const char *source = R"SRC(#include <vector>
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define HEADER_H
#define LIMIT 100
namespace app {
class Shape {
    virtual double area() const = 0;
};
}
enum class Color : int {
  Red
};
typedef unsigned long size_type;
typedef void (*handler)(int);
using Callback = std::function<void()>;
using namespace std;
Widget::Widget(int w) : width(w) {
}
void Widget::draw() const {
}
Widget::~Widget() {
}
int area(int w, int h);
int f(); // note
static const int kLimit = 10;
int count = 0;
int main() {
  return compute(x);
}
)SRC";
    // A prototype takes its end from the next body: area at 23 ends at 29, where main closes.
    // After compute at 28 no further brace opens, so its end is unknown and shown as a question
    // mark. A macro is listed when it has parameters or no value, which leaves LIMIT out, and
    // kLimit is listed where the plain count is not.
    const char *rows = R"ROWS(
import #include <vector> 1-1 | #include <vector>
variable MAX 2-2 | #define MAX(a, b) ((a) > (b) ? (a) : (b))
variable HEADER_H 3-3 | #define HEADER_H
namespace app 5-9 | namespace app {
typedef size_type 13-13 | typedef unsigned long size_type;
typedef Callback 15-15 | using Callback = std::function<void()>;
import std 16-16 | using namespace std;
class Shape 6-8 | class Shape {
enum Color 10-12 | enum class Color : int {
method area [Shape] 7-10 | virtual double area() const = 0;
constructor Widget [Widget] 17-18 | Widget::Widget(int w) : width(w) {
method draw [Widget] 19-20 | void Widget::draw() const {
function area 23-29 | int area(int w, int h);
function main 27-29 | int main() {
function compute 28-? | return compute(x);
variable kLimit 25-25 | static const int kLimit = 10;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("w.cpp"), QString::fromUtf8(source)), scannerRows(rows));
}

// Entries inside import, const and var groups are listed one by one, each with its own line as
// signature. The lines that open the groups give no rows.
TEST(GoScanner, ReadsGroupedDeclarationsAndReceivers) {
    const char *source = R"SRC(package main
import (
	"fmt"
	alias "os"
)
import "strings"
type Server struct {
}
type Handler interface {
}
type ID = string
type Weekday int

const (
	Sunday Weekday = iota
)
var (
	count int
	name = 1
)
var x, y int
const Pi = 3.14
func (s *Server) Start(ctx context.Context) error {
}
func (Server) Name() string {
}
func Map[T any](xs []T) []T {
}
func main() { // entry
}
func run() {
}
)SRC";
    // The parent of a method comes from a named receiver: Start gets Server, while Name, whose
    // receiver has only a type, gets none. A type defined over int is listed as an enum, one with
    // an equals sign as a typedef. From x, y only x appears. The generic Map and the main with a
    // trailing comment are absent.
    const char *rows = R"ROWS(
import main 1-1 | package main
import "fmt" 3-3 | "fmt"
import alias "os" 4-4 | alias "os"
import import "strings" 6-6 | import "strings"
struct Server 7-8 | type Server struct {
interface Handler 9-10 | type Handler interface {
typedef ID 11-11 | type ID = string
enum Weekday 12-12 | type Weekday int
variable Sunday 15-15 | Sunday Weekday = iota
variable count 18-18 | count int
variable name 19-19 | name = 1
variable x 21-21 | var x, y int
variable Pi 22-22 | const Pi = 3.14
method Start [Server] 23-24 | func (s *Server) Start(ctx context.Context) error {
method Name 25-26 | func (Server) Name() string {
function run 31-32 | func run() {
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("s.go"), QString::fromUtf8(source)), scannerRows(rows));
}

TEST(JsTsScanner, ListsTypeScriptDeclarations) {
    const char *source = kScriptSource;
    const char *rows = R"ROWS(
import import React from 'react'; 1-1 | import React from 'react';
import export default function main() { 2-2 | export default function main() {
interface Props 10-11 | export interface Props {
type ID 12-12 | type ID = string | number;
enum Dir 13-14 | export const enum Dir {
namespace Utils 15-16 | namespace Utils {
class Repo 18-19 | export abstract class Repo<T> extends Base<T> {
function main 2-3 | export default function main() {
function handler 5-5 | export const handler = async (event) => {
function square 7-7 | const square = x => x * x;
variable count 8-8 | let count: number = 0;
decorator @Injectable 17-17 | @Injectable()
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("a.ts"), QString::fromUtf8(source)), scannerRows(rows));
}

// Only the file name differs from the test above, so the extension alone must select the rules.
// The interface, type, enum, namespace and decorator rows go, leaving 7 of the 12. The abstract
// class and the annotated count remain.
TEST(JsTsScanner, GivesNoTypeScriptSymbolsInJavaScript) {
    const char *source = kScriptSource;
    const char *rows = R"ROWS(
import import React from 'react'; 1-1 | import React from 'react';
import export default function main() { 2-2 | export default function main() {
class Repo 18-19 | export abstract class Repo<T> extends Base<T> {
function main 2-3 | export default function main() {
function handler 5-5 | export const handler = async (event) => {
function square 7-7 | const square = x => x * x;
variable count 8-8 | let count: number = 0;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("a.js"), QString::fromUtf8(source)), scannerRows(rows));
}

// Functions in a listed impl become methods of its type. The impl of fmt::Display, a trait with a
// path, gives no row, so fmt stays a plain function.
TEST(RustScanner, MakesImplMembersMethodsAndMarksPublic) {
    const char *source = R"SRC(use std::collections::HashMap;
mod parser;
pub mod api;
pub struct Point {
}
struct Meters(f64);
impl fmt::Display for Point {
    fn fmt(&self) {
    }
}
impl Display for Point {
}
impl Point {
    pub fn new(x: f64, y: f64) -> Self {
    }
}
fn main() {
    let mut total = 0;
}
macro_rules! vec_of {
}
static mut COUNTER: u32 = 0;
pub static NAME: u32 = 7;
type Result<T> = std::result::Result<T, Error>;
pub type Id = u64;
)SRC";
    // The public mark appears on Point and new, but not on NAME or Id, though all four are
    // declared pub. The modules, statics and types with no row are api, COUNTER and the generic
    // Result.
    const char *rows = R"ROWS(
import use std::collections::HashMap; 1-1 | use std::collections::HashMap;
import parser 2-2 | mod parser;
struct Point (public) 4-5 | pub struct Point {
struct Meters 6-6 | struct Meters(f64);
impl Display for Point 11-12 | impl Display for Point {
impl Point 13-16 | impl Point {
function fmt 8-9 | fn fmt(&self) {
method new [Point] (public) 14-15 | pub fn new(x: f64, y: f64) -> Self {
function main 17-19 | fn main() {
typedef Id 25-25 | pub type Id = u64;
macro vec_of! 20-21 | macro_rules! vec_of {
variable total 18-18 | let mut total = 0;
variable NAME 23-23 | pub static NAME: u32 = 7;
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("p.rs"), QString::fromUtf8(source)), scannerRows(rows));
}

TEST(GenericScanner, OutlinesKotlinByKeywords) {
    const char *source = R"SRC(import kotlin.math
data class User(
fun run() {}
// the class Foo is gone
class A def f(
)SRC";
    // The first row is the line count, carried as the name of a variable symbol: five lines of
    // text and the empty one after the last newline make 6.
    const char *rows = R"ROWS(
variable 6 lines 1-6
import import kotlin.math 1-1 | import kotlin.math
class User 2-? | data class User(
class Foo 4-? | // the class Foo is gone
class A 5-? | class A def f(
function f 5-? | class A def f(
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("Main.kt"), QString::fromUtf8(source)), scannerRows(rows));
}

// For this extension only the class line gives a symbol; the struct and func lines add nothing.
TEST(GenericScanner, OutlinesSwiftClassesOnly) {
    const char *source = R"SRC(class View {
struct S {}
func draw() {}
}
)SRC";
    const char *rows = R"ROWS(
variable 5 lines 1-5
class View 1-? | class View {
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("View.swift"), QString::fromUtf8(source)), scannerRows(rows));
}

// Three letters, each followed by a newline, split into four pieces, so the count is 4 and not 3.
// With no keyword in the text, the count is the only row.
TEST(GenericScanner, CountsTheLastEmptyLine) {
    const char *source = R"SRC(a
b
c
)SRC";
    const char *rows = R"ROWS(
variable 4 lines 1-4
)ROWS";
    EXPECT_EQ(symbolRows(QStringLiteral("three.txt"), QString::fromUtf8(source)), scannerRows(rows));
}
