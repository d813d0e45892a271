// The parts of the core's state snapshot (see Platform.h, SaveCoreState);
// shared by the parts of the core, not for game code.
#pragma once

#include "platform/Bytes.h"

namespace Platform::Internal {

using StateWriter = ByteWriter;
using StateReader = ByteReader;

void SaveGraphState(StateWriter& W);
bool RestoreGraphState(StateReader& R);
void SaveKeyboardState(StateWriter& W);
bool RestoreKeyboardState(StateReader& R);
void SaveMouseDriverState(StateWriter& W);
bool RestoreMouseDriverState(StateReader& R);

}  // namespace Platform::Internal
