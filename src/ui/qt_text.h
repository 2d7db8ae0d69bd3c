/*
 * Converts between std::string and QString, with the std::string side in UTF-8.
 */
#pragma once

#include <QString>

#include <string>

namespace valmorka {

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

} // namespace valmorka
