#pragma once
// The text that tells the user how a finished export run went: what
// happened, how many objects were exported and failed, and how long it took.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

class TExportEngine;

// Lines separated by CR LF: the outcome ("Export has been aborted by
// timeout!", "Interrupted by user!", completed successfully or with errors,
// or the utility's exit code or failure), for worker runs the object counts,
// the files written and the objects' notes, and last "Export time: " with
// the duration text of `elapsedMs`. Of the files and of the notes, the first
// `listed` are named and a line "… and N more" counts the rest: the
// completion box shows at once whatever the run wrote, the saved log names
// them all.
void GetExportResultText(const TExportEngine& engine, bool timedOut, int64_t elapsedMs, std::string& text,
                         size_t listed = std::numeric_limits<size_t>::max());
std::string GetExportResultText(const TExportEngine& engine, bool timedOut, int64_t elapsedMs,
                                size_t listed = std::numeric_limits<size_t>::max());

// "… and N more": the line that ends a list cut short.
std::string MoreItemsText(size_t count);
