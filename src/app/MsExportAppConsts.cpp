/*
 * Registers the edition's product constants and makes them current, once per process even when
 * several threads call.
 */
#include "app/MsExportAppConsts.h"

#include <memory>
#include <mutex>

void RegisterEditionConsts() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetAppConsts(TAppEnumerator::RegisterAppConsts(std::make_unique<TMsExportAppConsts>()));
    });
}
