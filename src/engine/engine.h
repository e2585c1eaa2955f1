#pragma once
// The engine room: what every operation does to a record, and a pass over record files. It
// knows record files and numbers, and nothing of a console, a screen or the editor's state.
//
// How a front end uses it:
//   1. Answers become plain values: an `Operation` per operation (start, count, target, fill,
//      data, the LOOKUP field and its `LookupIndex`, built from the pairs that a
//      `LookupReader` reads), a `RecordFilter` for a Filter.
//   2. Before the pass it checks the answers against the record shown, with the checks of
//      operation.h (count_allowed, move_target_allowed, move_operation, change_allowed,
//      filter_range_allowed) and by planning (`Chain`, which throws RunFailure 5 or 6 for an
//      impossible stretch). For a chain, the record shown to operation k is the first record
//      as operations 1..k-1 leave it: `Chain(first k-1).rebuild(first record, out)`. The
//      messages are the front end's own.
//   3. `rebuild_pass(input, output, operations, places, watch, counts)` runs operations in
//      their order over each record in one streaming pass; its output equals, byte for byte,
//      the operations run as passes one after another. A chain of one runs the single fast
//      path. `filter_pass` runs a chain (often none) and then the Filter's test, to two
//      outputs: a Filter only ever comes last.
//   4. Progress and stops: `PassWatch::report` hears the first record, every `every`-th
//      record and the end, with `PassCounts` (records read, records changed); it may throw to
//      stop. The counts are the caller's, so they stand however the pass ends. Any
//      `RecordFile` will do as an input or output (a file, or a stream a front end opened).
//   5. Failures are RunFailures at the front end's `PassPlaces`; nothing here ends the program.
//
// Rooms: operation.h (the value and the checks), rebuild.h (a record rebuilt by a planned
// `Step`, and a `Chain`), text_search.h, lookup_reader.h, lookup_index.h, record_filter.h,
// pass.h.

#include "engine/lookup_index.h"
#include "engine/lookup_reader.h"
#include "engine/operation.h"
#include "engine/pass.h"
#include "engine/rebuild.h"
#include "engine/record_filter.h"
#include "engine/text_search.h"
