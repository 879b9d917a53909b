#include "StartUp.h"

#ifdef VORN_TEST_HOOKS
#include "testhooks/TestHooks.h"
#endif

#include <QByteArray>

int main(int argc, char** argv)
{
    // Without TZ the C library looks at /etc/localtime again for every local time it converts;
    // a farm's job list converts several per job, and that was most of its load time. The zone
    // stays the same.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
#ifdef VORN_TEST_HOOKS
    return app::run(argc, argv, app::testHooks());
#else
    return app::run(argc, argv);
#endif
}
