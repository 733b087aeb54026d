/*
 * The engine starts only on the first call, since a function-local static is initialised once;
 * every later call returns that same table.
 */
#include "app/core/engine_session.h"

#include "app/core/engine_texts.h"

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
