// Clear texts for the engine's statuses, progress messages, questions and volume names,
// registered under the engine's message numbers in a string table of their own. A front
// end that starts the engine with this table (see engine_session.h) shows these texts;
// messages 11 and 17 (the made-up folder names) keep the engine's fallback text, which
// the path rules rely on.
#pragma once
#include "platform/win_types.h"

namespace app {

// The module handle under which the texts are registered.
HMODULE EngineTextsModule();
// Registers the texts (again, harmlessly, when called twice).
void RegisterEngineTexts();

}  // namespace app
