// A second process for the instance tests.
//   instance_helper lock NAME          takes the lock; prints "locked" or "busy";
//                                      holds it until stdin closes
//   instance_helper serve CLASS TITLE [FDS]  a message window; prints "ready",
//                                      then "got N W L" before each handler
//                                      returns; FDS: at most that many open
//                                      descriptors
//   instance_helper send CLASS TITLE N W L   prints the answer or "failed"
//   instance_helper post CLASS TITLE N W L   prints "posted" or "failed"
// Handler numbers: 7 sleeps W ms and answers W + 1; 99 ends the process
// abruptly; 16 answers and quits; others answer W.

#include "platform/instance.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

QString arg(char** argv, int i) {
    return QString::fromLocal8Bit(argv[i]);
}

int serve(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tvx::MessageWindow window(arg(argv, 2), arg(argv, 3));
    if (!window.isListening()) {
        std::cout << "not listening" << std::endl;
        return 1;
    }
    window.setHandler([&app](std::uint32_t n, std::int64_t w, std::int64_t l) -> std::int64_t {
        std::cout << "got " << n << ' ' << w << ' ' << l << std::endl;
        if (n == 7) {
            std::this_thread::sleep_for(std::chrono::milliseconds(w));
            return w + 1;
        }
        if (n == 99)
            _exit(3);
        if (n == 16)
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return w;
    });
    window.setBringToFrontHandler([] { std::cout << "front" << std::endl; });
    if (argc > 4) {
        const rlimit limit{std::stoul(argv[4]), std::stoul(argv[4])};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::cout << "no limit" << std::endl;
            return 1;
        }
    }
    std::cout << "ready" << std::endl;
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "lock" && argc == 3) {
        auto lock = tvx::InstanceLock::tryCreate(arg(argv, 2));
        std::cout << (lock ? "locked" : "busy") << std::endl;
        std::string line;
        while (lock && std::getline(std::cin, line)) {
        }
        return lock ? 0 : 1;
    }
    if (command == "serve" && (argc == 4 || argc == 5))
        return serve(argc, argv);
    if ((command == "send" || command == "post") && argc == 7) {
        auto window = tvx::RemoteWindow::find(arg(argv, 2), arg(argv, 3));
        if (!window) {
            std::cout << "failed" << std::endl;
            return 1;
        }
        const auto n = static_cast<std::uint32_t>(std::stoul(argv[4]));
        const std::int64_t w = std::stoll(argv[5]), l = std::stoll(argv[6]);
        if (command == "post") {
            const bool ok = window->post(n, w, l);
            std::cout << (ok ? "posted" : "failed") << std::endl;
            return ok ? 0 : 1;
        }
        const auto answer = window->send(n, w, l);
        if (!answer) {
            std::cout << "failed" << std::endl;
            return 1;
        }
        std::cout << *answer << std::endl;
        return 0;
    }
    std::cerr << "usage: instance_helper lock NAME | serve CLASS TITLE [FDS] | send|post CLASS "
                 "TITLE N W L\n";
    return 2;
}
