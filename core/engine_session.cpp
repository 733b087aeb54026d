/*
 * Starts the engine once per process with its texts registered, and keeps the table it returns.
 */
#include "core/engine_session.h"

#include "core/engine_texts.h"

namespace app {

const UndeleteApi* Engine() {
    static const UndeleteApi* api = [] {
        RegisterEngineTexts();
        InitializeEngine(EngineTextsModule());
        return GetEngineApi();
    }();
    return api;
}

}  // namespace app
