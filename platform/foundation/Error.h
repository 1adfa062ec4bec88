#pragma once
// An error value: a domain, an integer code and a description for the user.
#include <QString>

namespace fnd {

struct Error {
    QString domain;
    int code = 0;
    QString localizedDescription;

    Error() = default;
    Error(QString d, int c, QString desc)
        : domain(std::move(d)), code(c), localizedDescription(std::move(desc)) {}
    bool isNull() const { return domain.isEmpty() && localizedDescription.isEmpty() && code == 0; }
};

} // namespace fnd
