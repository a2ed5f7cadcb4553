#pragma once
// A text of the program in the user's language: Text("id", "English text")
// looks the id up in the loaded language file and falls back to the text.

#include "platform/sys/AppServices.h"

#include <QString>

inline QString Text(const char* id, const char* text) { return QString::fromStdString(GetLocalizedString(id, text)); }
