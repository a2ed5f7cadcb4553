#pragma once
// Data built into the program, found by type and name as a module's resources
// are: a library that embeds files registers them once at start-up and the
// code that needs one finds it by name. Types and names compare without
// regard to case. The registered bytes must live as long as the program
// (static data).

#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/Exception.h"

// A resource that is not built into the program.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// Registers (or replaces) one resource.
void RegisterResource(std::string_view type, std::string_view name, std::string_view bytes);
// Forgets one resource (a test takes one away to see the error of a missing one).
void UnregisterResource(std::string_view type, std::string_view name);
std::optional<std::string_view> FindResourceData(std::string_view type, std::string_view name);
// The resource's bytes; throws EResNotFound ("Resource NAME not found").
std::string_view LoadResourceData(std::string_view type, std::string_view name);
