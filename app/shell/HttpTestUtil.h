// What the tests of downloads share: a small HTTP server on the loopback
// interface, started by the test, answering each path with a status, a
// content type and a body, or never (a hanging download), and recording the
// requests it got as "METHOD path".
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace qbx::test {

class THttpTestServer : public QObject {
public:
  struct TAnswer {
    int Status = 200;
    QByteArray ContentType;
    QByteArray Body;
    bool Hang = false;  // read the request, answer nothing
  };

  THttpTestServer() {
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = FServer.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  // The address of Path on this server.
  QString Url(const QString& Path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(Path);
  }
  void Answer(const std::string& Path, TAnswer A) { FAnswers[Path] = std::move(A); }
  const std::vector<std::string>& Requests() const { return FRequests; }

private:
  void Read(QTcpSocket* S) {
    QByteArray& buffer = FBuffers[S];
    buffer += S->readAll();
    qsizetype end = buffer.indexOf("\r\n\r\n");
    while (end >= 0) {
      const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
      buffer.remove(0, end + 4);
      const std::string method = line.value(0).toStdString(), path = line.value(1).toStdString();
      FRequests.push_back(method + " " + path);
      auto found = FAnswers.find(path);
      TAnswer a = found != FAnswers.end() ? found->second : TAnswer{404, "text/plain", "missing"};
      if (a.Hang) return;
      QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.Status) + " X\r\nContent-Type: " + a.ContentType +
                         "\r\nContent-Length: " + QByteArray::number(a.Body.size()) + "\r\n\r\n";
      if (method != "HEAD") reply += a.Body;
      S->write(reply);
      end = buffer.indexOf("\r\n\r\n");
    }
  }

  QTcpServer FServer;
  std::map<std::string, TAnswer> FAnswers;
  std::map<QTcpSocket*, QByteArray> FBuffers;
  std::vector<std::string> FRequests;
};

}  // namespace qbx::test
