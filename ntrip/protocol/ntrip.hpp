#pragma once
// The NTRIP client's side of the protocol, without the network: the request
// it sends, the caster's answer read from the raw bytes of the connection,
// and the caster's sourcetable. NTRIP 1 is HTTP/1.0-like with "ICY 200 OK"
// and "SOURCETABLE 200 OK" answers; NTRIP 2 is HTTP/1.1 with an
// Ntrip-Version header and often a chunked body.
//
// Nothing here logs, and the password leaves this code only inside the
// Authorization header, base64-encoded as Basic authentication requires.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ntrip {

struct Caster {
    std::string host;
    std::uint16_t port = 2101;
    std::string mountpoint;  // empty asks for the sourcetable
    std::string user;        // empty sends no Authorization header
    std::string password;
    int version = 2;   // 1 or 2
    bool tls = false;  // for the connection; the request text is the same
};

// Standard base64 (RFC 4648 alphabet, '=' padding).
std::string base64(std::string_view bytes);

// The request for the caster's mountpoint, or for the sourcetable when the
// mountpoint is empty:
//
//   GET /MOUNT HTTP/1.1            GET /MOUNT HTTP/1.0
//   Host: host:port                User-Agent: agent
//   Ntrip-Version: Ntrip/2.0       Authorization: Basic dXNlcjpwYXNz
//   User-Agent: agent
//   Authorization: Basic dXNlcjpwYXNz
//   Ntrip-GGA: $GNGGA,...*6F
//   Connection: close
//
// each line ended by CR LF and the whole by an empty line. Version 1 has no
// GGA header: the GGA goes as a plain line once the caster has answered (see
// gga_line). `gga` is the receiver's last GGA as received, or empty.
//
// Nothing when a field could break the request: a host or mountpoint outside
// a conservative character set, a user with ':' (it ends the user in Basic
// authentication) or control characters, an agent or GGA with control
// characters, a version other than 1 or 2. Text from a user or a receiver
// must not be able to add header lines.
std::optional<std::string> request(const Caster& caster, std::string_view agent, std::string_view gga);

// The GGA line to send on an open connection: the line as received, trailing
// CR, LF and blanks removed, ended by CR LF. Empty when nothing is left.
std::string gga_line(std::string_view received);

enum class Answer {
    data,          // "ICY 200 OK", or HTTP 200 with any content type but the sourcetable's
    sourcetable,   // "SOURCETABLE 200 OK", or HTTP 200 with Content-Type: gnss/sourcetable
    unauthorized,  // 401, or a version 1 caster's bare "ERROR - Bad Password"
    not_found,     // 404
    refused,       // any other bare "ERROR - ..." line of a version 1 caster; status_text() tells it
    other_error,   // any other status; status_code() and status_text() tell which
    malformed,     // not an answer this client can read, or a head over max_head_bytes
};

// Reads the caster's answer from the raw bytes of the connection, cut
// anywhere: the status line and headers first, then the body, which it hands
// on piece by piece, decoded when it comes with Transfer-Encoding: chunked.
// Memory stays bounded whatever the caster sends.
class ResponseReader {
public:
    static constexpr std::size_t max_head_bytes = 16 * 1024;
    // A chunk-size line with its extensions; real ones are a few bytes.
    static constexpr std::size_t max_chunk_line_bytes = 1024;

    enum class Stage {
        head,    // the head has not been read to its end yet
        body,    // body bytes are handed on as they come
        ended,   // nothing more will be handed on: the last chunk has arrived,
                 // or the answer is an error whose body (an HTML page) is dropped
        failed,  // a malformed head, or a chunked body that broke its framing
    };

    using OnBody = std::function<void(std::string_view)>;

    // on_body receives the body of a data or sourcetable answer, in order;
    // bytes after the end of a chunked body are ignored.
    void feed(std::string_view bytes, const OnBody& on_body);

    Stage stage() const { return stage_; }
    // Nothing while the head is incomplete.
    std::optional<Answer> answer() const { return answer_; }
    // 200, 401, ...; 0 while unknown and for a malformed answer.
    int status_code() const { return status_code_; }
    // The reason after the code ("OK", "Unauthorized"); for a bare refusal
    // the whole line ("ERROR - Bad Password"); for a malformed answer the
    // start of its first line, to show.
    const std::string& status_text() const { return status_text_; }

    // The caster has closed the connection. A version 1 caster may close
    // right after its bare refusal line, before the line end: the line is
    // read as it stands. Nothing else changes.
    void end_of_input();

private:
    enum class Chunk { size_line, data, data_end_cr, data_end_lf, trailer };

    std::string_view read_head(std::string_view bytes);
    void take_head_line(std::string_view line);
    void read_status_line(std::string_view line);
    void read_refusal(std::string_view line);
    void end_head();
    std::string_view read_chunked(std::string_view bytes, const OnBody& on_body);
    void take_chunk_size_line(std::string_view line);
    void fail();

    Stage stage_ = Stage::head;
    std::optional<Answer> answer_;
    int status_code_ = 0;
    std::string status_text_;
    bool chunked_ = false;

    std::string line_;  // the unfinished line of the head, a chunk size or a trailer
    std::size_t head_bytes_ = 0;
    bool status_read_ = false;
    std::string first_line_;  // its start, to show when the answer turns out malformed
    bool icy_ = false;
    bool sourcetable_status_ = false;
    std::string content_type_;
    std::string transfer_encoding_;
    // After "ICY 200 OK\r\n": how much of an optional "\r\n" has been seen (0 to 2).
    int icy_blank_ = 2;

    Chunk chunk_ = Chunk::size_line;
    std::uint64_t chunk_left_ = 0;
    std::size_t trailer_bytes_ = 0;
};

// One stream of a caster's sourcetable, an STR record:
// STR;mountpoint;identifier;format;format-details;carrier;nav-system;network;
//     country;latitude;longitude;nmea;solution;generator;compr-encryp;
//     authentication;fee;bitrate;misc
struct Stream {
    std::string mountpoint;
    std::string identifier;      // usually the nearest town
    std::string format;          // "RTCM 3.2"
    std::string format_details;  // "1004(1),1005(10),1012(1)"
    std::string carrier;         // "0" none, "1" L1, "2" L1 and L2
    std::string nav_system;      // "GPS+GLO+GAL+BDS"
    std::string network;
    std::string country;            // ISO 3166 three-letter code
    double latitude = 0.0;          // degrees, north positive; NaN when unreadable
    double longitude = 0.0;         // degrees, east positive; NaN when unreadable
    bool nmea = false;              // the caster needs the client's GGA
    bool network_solution = false;  // from a network of stations, not a single base
    std::string generator;
    std::string compression;     // compression or encryption, usually "none"
    std::string authentication;  // "N" none, "B" basic, "D" digest
    bool fee = false;
    int bitrate = 0;   // bits per second; 0 when not given
    std::string misc;  // the rest of the record as sent
};

// The STR records of a sourcetable body up to "ENDSOURCETABLE", in order.
// CR LF and LF line ends both do; missing trailing fields read as empty;
// records with an empty mountpoint, CAS and NET records and anything else
// are skipped.
std::vector<Stream> parse_sourcetable(std::string_view body);

}  // namespace ntrip
