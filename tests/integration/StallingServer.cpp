// A media server whose network stalls: it serves one file, sends its first bytes, then holds
// the connection for a while before the rest follows, as a radio stream does in a network
// stall. For the whole-program tests.
//
//     zintaro-stalling-server FILE BYTES_BEFORE_STALL STALL_SECONDS
//
// Listens on a free loopback port and prints "listening on 127.0.0.1:PORT"; the file is at
// /stream.mp3.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cerr << "usage: zintaro-stalling-server FILE BYTES_BEFORE_STALL STALL_SECONDS\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string data { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    const std::size_t cut = std::min<std::size_t>(std::stoul(argv[2]), data.size());
    const auto stall = std::chrono::seconds(std::stoi(argv[3]));

    httplib::Server server;
    server.Get("/stream.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(data.size(), "audio/mpeg",
            [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == cut) {
                    std::this_thread::sleep_for(stall);
                }
                const std::size_t end = offset < cut ? cut : data.size();
                return sink.write(data.data() + offset, end - offset);
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
        std::cerr << "zintaro-stalling-server: cannot listen\n";
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
