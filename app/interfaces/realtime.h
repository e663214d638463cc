#pragma once
#include <QCoro/QCoroTask>

namespace app {

class IPusherService {
public:
    virtual ~IPusherService() = default;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> clear() = 0;
};

}  // namespace app
