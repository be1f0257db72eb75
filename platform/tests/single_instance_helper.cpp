// A second program for the single-instance tests: starts with a request and prints its role.
//   single_instance_helper DIR KEY new|open [FILE] [hold]
// With "hold" a first copy stays running and prints every request it receives, one per line.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "platform/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 64;
    meridan::InstanceRequest request;
    int next = 4;
    if (args[3] == QLatin1String("open") && args.size() > 4) {
        request = {meridan::InstanceRequest::Kind::Open, args[4]};
        next = 5;
    }
    const bool hold = args.size() > next && args[next] == QLatin1String("hold");

    meridan::SingleInstance instance(args[2], args[1]);
    QTextStream out(stdout);
    QObject::connect(
        &instance, &meridan::SingleInstance::requestReceived, [&](const meridan::InstanceRequest& r) {
            out << (r.kind == meridan::InstanceRequest::Kind::New ? "received new"
                                                                  : "received open " + r.fileName)
                << Qt::endl;
        });
    const auto role = instance.start(request);
    static const char* const kNames[] = {"primary", "forwarded", "forward-failed", "failed"};
    out << kNames[static_cast<int>(role)] << Qt::endl;
    if (role == meridan::SingleInstance::Role::Primary && hold)
        return app.exec();
    return static_cast<int>(role);
}
