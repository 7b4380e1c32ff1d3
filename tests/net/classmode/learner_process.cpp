// A learner in a process of his own, for tests that kill it under him: connects to the class
// on 127.0.0.1 and says "connected" on stdout. Arguments: port class learner-id; the password
// is the first line of stdin.

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "net/classmode/ClassClient.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: class_learner_process PORT CLASS LEARNER-ID\n", stderr);
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    net::classmode::LearnerClient learner(QString::fromLocal8Bit(argv[2]),
                                          QString::fromLocal8Bit(argv[3]),
                                          QString::fromLocal8Bit(argv[3]).toUpper());
    QObject::connect(&learner.link(), &net::classmode::MqttLink::connected, [] {
        std::fputs("connected\n", stdout);
        std::fflush(stdout);
    });
    QObject::connect(&learner.link(), &net::classmode::MqttLink::failed, [](const QString& why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        std::exit(1);
    });
    net::classmode::BrokerAccount account;
    account.port = std::uint16_t(std::stoi(argv[1]));
    account.password = QString::fromStdString(password);
    learner.open(account);
    return app.exec();
}
