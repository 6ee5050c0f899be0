// A window pointed at an in-process device with a web server, a presence probe and the login.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/session.h"
#include "sim/command_server.h"
#include "sim/http_server.h"
#include "sim/probe_responder.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "webimage/send.h"

namespace v5::test {

using Lines = std::vector<std::string>;

// Some bytes of an MPFS image, every one different from its neighbours.
inline std::string MpfsImage(std::size_t size = 3000) {
  // The image starts with the four signature bytes so it passes the check, then two more fixed
  // bytes; a size below 6 still returns these six.
  std::string b = "MPFS\x02\x01";
  // Bytes are filled up to the requested size, 3000 by default.
  for (std::size_t i = b.size(); i < size; ++i) b += static_cast<char>(i * 37 + (i >> 8));
  return b;
}

// The boundary of a body prepared at the fake clock's moment, 14 December 2024 12:00:00.000.
inline const std::string kBoundary = "--------121424120000000";

inline std::string ExpectedHead(std::size_t contentLength, const std::string& authorization,
                                const std::string& cookie = {}) {
  // This is the head the client must send: HTTP/1.0 with keep-alive, a fixed header order, the
  // Host without a port, and a Cookie line only when cookie is not empty, just before the blank
  // line.
  return "POST /mpfsupload HTTP/1.0\r\n"
         "Connection: keep-alive\r\n"
         "Content-Type: multipart/form-data; boundary=" +
         kBoundary +
         "\r\n"
         "Content-Length: " +
         std::to_string(contentLength) +
         "\r\n"
         "Host: 127.0.0.1\r\n"
         "Accept: text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
         "Authorization: " +
         authorization + "\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

inline std::string ExpectedBody(const std::string& sentName, const std::string& content) {
  // sentName is the already escaped file name; the content is followed by CRLF before the closing
  // delimiter, as BuildFormDataFrame's tail gives.
  return "--" + kBoundary +
         "\r\n"
         "Content-Disposition: form-data; name=\"File1\"; filename=\"" +
         sentName +
         "\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n" +
         content + "\r\n\r\n--" + kBoundary + "--\r\n";
}

struct WebImageFixture : ::testing::Test {
  // A port of 0 lets the server pick a free one, and the session and command server use the same
  // credentials it gets here.
  WebImageFixture() : http(sim::HttpServerOptions{0, "tech", "tajne", true}) {
    DeviceEndpoints e;
    e.command = commands.Port();
    e.probe = probe.Port();
    e.http = http.Port();
    f.UseDevice("127.0.0.1", e);
    // Short limits in ms keep the failure cases within the tests' 10-second bound; replyMs of 1500
    // is what ends a reply that never comes.
    f.s().link.probeWaitMs = 1000;
    f.s().link.replyTimeoutMs = 2000;
    commands.SetCredentials("tech", "tajne");
    f.s().op.UserName = "tech";
    f.s().op.Password = "tajne";
    HttpLimits& l = f.s().IdHTTP1.limits;
    l.connectMs = 2000;
    l.writeStallMs = 2000;
    l.replyMs = 1500;
  }
  // Chooses an image file in the panel's field.
  std::string Choose(const std::string& name, const std::string& content) {
    const std::string path = dir.Write(name, content);
    f.w.mpfsname.SetText(path);
    return path;
  }
  // RunCommand runs the handler as the form runs a command; its result is what the tests assert as
  // success or failure.
  bool Click() {
    return f.form.RunCommand([&] { f.form.LMDButton3Click(); });
  }
  bool Send() {
    return f.form.RunCommand([&] { SendWebImage(f.s()); });
  }

  sim::CommandServer commands;
  sim::ProbeResponder probe;
  sim::HttpServer http;
  FakeWindow f;
  TempDir dir;
};

}  // namespace v5::test
