#pragma once

#include <QString>

#include <optional>

// Errors travel as values: an empty optional is success, otherwise the text for the user,
// naming the file or item concerned.
using Error = std::optional<QString>;
