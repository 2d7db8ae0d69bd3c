/*
 * Reads and writes one configuration key by name. Both commands look the key up through
 * requireKey(), so an unknown name ends as wrong usage. run() has checked the argument counts,
 * which makes a[0] and a[1] valid here.
 */
#include "cli_context.h"

namespace valmorka::cli {

namespace {

const ConfigKeyInfo& requireKey(const std::string& name) {
    const ConfigKeyInfo* key = findConfigKey(name);
    if (!key) throw UsageError{"Neznámý klíč konfigurace: " + name};
    return *key;
}

} // namespace

std::vector<Command> configCommands() {
    return {
        {"config", "get", "KLÍČ", 1, 1,
         [](Context& ctx, Args a) {
             const ConfigKeyInfo& key = requireKey(a[0]);
             // Refused before the settings are even loaded, so a secret never reaches the output.
             if (key.type == ConfigType::Secret) {
                 ctx.err << "Heslo se nevypisuje.\n";
                 return 1;
             }
             ctx.system.settings.load(ctx.system.ports.printer);
             ctx.out << ctx.system.settings.valueText(key) << "\n";
             return 0;
         },
         false},
        {"config", "set", "KLÍČ HODNOTA", 2, 2,
         [](Context& ctx, Args a) {
             ctx.system.settings.storeValue(requireKey(a[0]), a[1]);
             return 0;
         }},
    };
}

} // namespace valmorka::cli
