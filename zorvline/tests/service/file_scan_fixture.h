#pragma once
// The file scans' tests: a configured space of their own and rows written into its database.
#include "service_fixture.h"
#include "space_rows.h"
