#pragma once
#include <QStandardPaths>

#include "platform_api/services.h"

namespace host {

class DocumentsDirectoryQt : public platform::DocumentsDirectory {
public:
    QString documentsPath() const override {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
};

}  // namespace host
