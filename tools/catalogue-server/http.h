#pragma once

// What the catalogue server reads of a request, what it answers, and the fault switches the tests
// set on it.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrlQuery>

#include <memory>

struct Fault {
    QString path;
    QString method;
    int times = -1;  // -1: every request
    int status = 0;
    QByteArray body;
    QByteArray content_type = "text/html; charset=utf-8";
    QByteArray redirect;
    QString stall;
    int slow_ms = 0;
    qint64 cut_after = -1;
    bool ignore_range = false;
    bool range_star = false;
    qint64 range_shift = 0;
    bool no_length = false;
    bool no_validators = false;
    bool weak_etag = false;
    qint64 corrupt_at = -1;
    bool endless = false;
    QByteArray length;  // announced instead of the real length
};

struct Request {
    QByteArray method;
    QByteArray target;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // lower-case names
};

struct Response {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    void add(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
    QByteArray body;
    std::unique_ptr<QFile> file;  // streamed body
    qint64 file_offset = 0;
    qint64 file_length = 0;
    bool head_only = false;
    bool send_length = true;
};
