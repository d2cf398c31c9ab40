// Studio saves off the main thread: the files of a new generation are
// written and made current by a worker, so the cat keeps moving meanwhile.
// The caller learns the result on the main thread (from the tick) once the
// new generation is current, or the save failed; on success the pet already
// wears the new sprites and preferences by then. Saves run one at a time, in
// the order they were asked for.
#pragma once

#include <functional>
#include <string>

#include "core/state.h"
#include "studio/pixel_store.h"

namespace tavi {

using PixelSaveDone = std::function<void(AppState&, bool ok)>;
// Runs on the worker before anything is written and fills the payload (from
// a message still to be decoded, say); false writes nothing and answers
// `done` with false.
using PixelSavePrepare = std::function<bool(PixelPayload&)>;

void saveStudioInBackground(AppState& s, PixelPayload payload, PixelSaveDone done);
void saveStudioInBackground(AppState& s, PixelSavePrepare prepare, PixelSaveDone done);
bool studioSavesPending(const AppState& s);
// Whether the worker still writes (its results may wait to be handed over).
bool studioSavesWriting(const AppState& s);
// Hands finished saves to their callers; the tick calls it.
void tickStudioSaves(AppState& s);
// Waits for the saves in flight (at most `seconds`) and hands them over;
// quitting calls it so no save is cut short.
void finishStudioSaves(AppState& s, double seconds = 20);

}  // namespace tavi
