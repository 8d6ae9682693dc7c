// The loader's internals, for the tests of its parts alone: the state its
// scanner actions share, the spellings, and the parts' own headers. Outside
// the loader, nothing else includes them.
#pragma once

#include "loader/definitions.h"
#include "loader/literal_cells.h"
#include "loader/literals.h"
#include "loader/mnemonics.h"
#include "loader/names.h"
#include "loader/scanner.h"
#include "loader/source.h"
#include "loader/state.h"
