#pragma once
// What the program's exit asks of the space databases' openings.

namespace zorv {

// While refused (the program's exit, from its close of the databases until what still read them
// has ended), LocalDatabase::getInstance fails at once ("the program is ending") instead of
// opening its file again; an opening under way when the refusal began ends first.
void refuseLocalDatabaseOpenings(bool refuse);

} // namespace zorv
