#pragma once

// The catalogue service over HTTP (or HTTPS) on 127.0.0.1, with the fault switches of /_control/.
#include "catalogue.h"
#include "http.h"

#include <QtCore/QObject>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <optional>

class Server final : public QObject {
public:
    Server(Catalogue catalogue, QString api_key, std::optional<QSslConfiguration> tls);

    bool listen(quint16 port) { return tcp_->listen(QHostAddress::LocalHost, port); }
    void set_rate(double mib_per_second) { rate_mib_ = mib_per_second; }
    quint16 port() const { return tcp_->serverPort(); }

private:
    void serve(QTcpSocket* socket);

    void log_request(const Request& r);

    Fault* matching_fault(const Request& r);

    void handle(QTcpSocket* socket, const Request& r);

    void route(const Request& r, Response& response, const Fault* fault);

    void control(QTcpSocket* socket, const Request& r);

    void send(QTcpSocket* socket, Response response, const Fault* fault);

    QTcpServer* tcp_ = nullptr;
    Catalogue catalogue_;
    QString api_key_;
    QList<Fault> faults_;
    json requests_ = json::array();
    double rate_mib_ = 0;  // package bodies at most this fast; 0: as fast as the socket takes them
};
