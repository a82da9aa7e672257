#pragma once
// The CRDT library in one include.
#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/y_array.h"
#include "crdt/types/y_map.h"
#include "crdt/types/y_text.h"
#include "crdt/utils/relative_position.h"
#include "crdt/utils/undo_manager.h"
#include "crdt/utils/update_encoder.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"
