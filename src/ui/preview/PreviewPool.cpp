/*
 * Runs at most two preview jobs at once, on one pool that is never destroyed.
 */
#include "ui/preview/PreviewPool.h"

namespace didid {

QThreadPool& previewPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("preview"));
        return p;
    }();
    return *pool;
}

} // namespace didid
