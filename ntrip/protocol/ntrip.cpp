/*
 * Writes the request a client sends to a caster and reads what the caster answers. request()
 * checks the caster's fields and builds the head. ResponseReader::feed() takes the answer in
 * pieces cut anywhere and moves from head to body, then to ended or failed; line_ keeps an
 * unfinished line between calls. Body bytes go to on_body as they come, through the chunk decoder
 * when the head announced one. end_of_input() belongs after the last feed(), and
 * parse_sourcetable() works on a table already collected whole.
 */
#include "ntrip.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "chars.hpp"

namespace ntrip {
namespace {

// Marks a coordinate that could not be read. It compares unequal even to itself, so test for it
// with std::isnan, not with ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Enough of a caster's odd first line to show the user.
constexpr std::size_t max_shown_line = 120;

constexpr bool is_control(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without the cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

constexpr bool is_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Host names, IPv4 and IPv6 literals ("[::1]" or "::1").
bool is_host(std::string_view host) {
    // Checks the characters, not the form, so "a..b" passes. Spaces, slashes and line ends are
    // kept out, since the name is written into the Host line.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return is_alnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

// Casters name their mountpoints with letters, digits, '_', '.' and '-';
// '~' and '+' are just as harmless in a path and turn up now and then.
bool is_mountpoint(std::string_view mountpoint) {
    // An empty name passes, because all_of holds for an empty range. The request is then "GET /",
    // which asks a caster for its sourcetable.
    return std::all_of(mountpoint.begin(), mountpoint.end(),
                       [](char c) { return is_alnum(c) || c == '_' || c == '.' || c == '-' || c == '~' || c == '+'; });
}

bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_control);
}

// "ERROR - Bad Password": the whole answer of an NTRIP 1 caster that refuses
// a client, with no status code and no headers.
bool is_refusal_line(std::string_view line) {
    return line.starts_with("ERROR");
}

// Whether a caster's refusal in words is about the user name or password.
bool names_the_login(std::string_view line) {
    // Stems, so that "unauthori" finds both "Unauthorized" and "Unauthorised", and "authenticat"
    // finds "authentication" and "authenticated".
    constexpr std::string_view words[] = {"password", "unauthori", "authenticat", "login"};
    const auto contains = [line](std::string_view word) {
        return std::search(line.begin(), line.end(), word.begin(), word.end(),
                           [](char a, char b) { return lower(a) == lower(b); }) != line.end();
    };
    return std::any_of(std::begin(words), std::end(words), contains);
}

std::string_view without_line_end(std::string_view line) {
    // Strips only the end of the line. A CR or LF further in stays, which is why request() still
    // looks for control characters afterwards.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || nmea::is_space_or_tab(line.back())))
        line.remove_suffix(1);
    return line;
}

std::string host_header(const Caster& caster) {
    // A bare IPv6 address needs brackets, or the port would read as one more group: "::1" with
    // port 2101 becomes "[::1]:2101". front() is reached only after a colon was found, so the host
    // is not empty there.
    const bool bare_ipv6 = caster.host.find(':') != std::string::npos && caster.host.front() != '[';
    std::string host = bare_ipv6 ? "[" + caster.host + "]" : caster.host;
    return host + ":" + std::to_string(caster.port);
}

// "-12.5", "+8.25"; NaN for anything else, including "nan" and "inf".
double parse_degrees(std::string_view field) {
    field = nmea::trim_spaces_and_tabs(field);
    // std::from_chars takes a leading minus but not a plus.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double value = nan;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be used up, so "12.5N" is refused, and an empty field is already an
    // error. from_chars does accept "nan" and "inf", which isfinite() then turns away.
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return nan;
    return value;
}

int parse_bitrate(std::string_view field) {
    field = nmea::trim_spaces_and_tabs(field);
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Unreadable, negative and overflowing values all become 0, so 0 can also mean that the rate
    // is not known: "9600" gives 9600, "9600 bps" gives 0.
    if (error != std::errc() || end != field.data() + field.size() || value < 0) return 0;
    return value;
}

// STR;mountpoint;identifier;...;bitrate;misc
// misc is the last field; whatever follows it (even more ';') belongs to it.
Stream read_stream(std::string_view record) {
    constexpr std::size_t fields_before_misc = 18;  // "STR" to bitrate
    std::array<std::string_view, fields_before_misc> f{};
    std::string_view rest = record;
    bool more = true;
    for (std::size_t i = 0; i < f.size() && more; ++i) {
        // Without a further semicolon, substr() takes all that is left and the loop stops. The
        // fields of a short record after that stay empty, which gives NaN coordinates and a
        // bitrate of 0. In a full record, rest ends up as everything after the 18th semicolon.
        const std::size_t semicolon = rest.find(';');
        f[i] = rest.substr(0, semicolon);
        more = semicolon != std::string_view::npos;
        rest = more ? rest.substr(semicolon + 1) : std::string_view{};
    }

    Stream s;
    s.mountpoint = f[1];
    s.identifier = f[2];
    s.format = f[3];
    s.format_details = f[4];
    s.carrier = f[5];
    s.nav_system = f[6];
    s.network = f[7];
    s.country = f[8];
    s.latitude = parse_degrees(f[9]);
    s.longitude = parse_degrees(f[10]);
    s.nmea = nmea::trim_spaces_and_tabs(f[11]) == "1";
    s.network_solution = nmea::trim_spaces_and_tabs(f[12]) == "1";
    s.generator = f[13];
    s.compression = f[14];
    s.authentication = f[15];
    s.fee = equal_ignoring_case(nmea::trim_spaces_and_tabs(f[16]), "Y");
    s.bitrate = parse_bitrate(f[17]);
    s.misc = rest;
    return s;
}

}  // namespace

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each group of three bytes, a started one included: 5 bytes give (5 + 2)
    // / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep a byte above 0x7F from being sign-extended over the other bits of the
        // group.
        const std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16 |
                                std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        // One byte left over gives two characters and "==", two give three and "=". "M" is 77, or
        // 010011 01 in bits; filled up with zeros it makes 19 and 16, so "TQ==".
        std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (left == 2) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += left == 2 ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Gives nothing, rather than a damaged request, when a field does not fit its place in the head.
std::optional<std::string> request(const Caster& caster, std::string_view agent, std::string_view gga) {
    if (caster.version != 1 && caster.version != 2) return std::nullopt;
    if (!is_host(caster.host) || !is_mountpoint(caster.mountpoint)) return std::nullopt;
    // Basic authentication splits the login at the first colon, so the user name cannot hold one
    // while the password may. The password appears only in base64, where none of its bytes can
    // break the header line; the agent is written as it stands.
    if (caster.user.find(':') != std::string::npos || has_control(caster.user) || has_control(agent))
        return std::nullopt;
    gga = without_line_end(gga);
    // A line end inside the sentence would start a new header line. Version 1 has no header for
    // it, so there gga is neither checked nor written.
    if (caster.version == 2 && has_control(gga)) return std::nullopt;

    std::string text = "GET /" + caster.mountpoint;
    if (caster.version == 2) {
        text += " HTTP/1.1\r\n";
        text += "Host: " + host_header(caster) + "\r\n";
        text += "Ntrip-Version: Ntrip/2.0\r\n";
    } else {
        text += " HTTP/1.0\r\n";
    }
    text += "User-Agent: ";
    text += agent;
    text += "\r\n";
    // Without a user name no login is sent, even if a password is set.
    if (!caster.user.empty()) text += "Authorization: Basic " + base64(caster.user + ":" + caster.password) + "\r\n";
    if (caster.version == 2) {
        if (!gga.empty()) {
            text += "Ntrip-GGA: ";
            text += gga;
            text += "\r\n";
        }
        // The reader does not look at Content-Length, so a body that is not chunked ends only when
        // the connection does.
        text += "Connection: close\r\n";
    }
    text += "\r\n";
    return text;
}

std::string gga_line(std::string_view received) {
    received = without_line_end(received);
    // A blank line stays empty instead of turning into a lone CR LF.
    if (received.empty()) return {};
    std::string line(received);
    line += "\r\n";
    return line;
}

// ------------------------------------------------------------------ answer

void ResponseReader::feed(std::string_view bytes, const OnBody& on_body) {
    // Each step returns the bytes it did not use, so one call can carry the end of the head,
    // several chunks and the trailer.
    while (!bytes.empty()) {
        if (stage_ == Stage::head) {
            bytes = read_head(bytes);
        } else if (stage_ == Stage::body) {
            // icy_blank_ is 0 while a CR may come, 1 while its LF may come and 2 once the question
            // is settled. It lasts between calls, so the CR and the LF may arrive in separate
            // pieces.
            if (icy_blank_ < 2) {
                // "ICY 200 OK\r\n" may be followed by "\r\n" before the data,
                // or by the data at once.
                const char expected = icy_blank_ == 0 ? '\r' : '\n';
                if (bytes.front() == expected) {
                    ++icy_blank_;
                    bytes.remove_prefix(1);
                    continue;
                }
                // The CR was held back when it came, so it is handed on now, ahead of the byte
                // that showed it to be data.
                if (icy_blank_ == 1) on_body("\r");  // a lone CR was data after all
                icy_blank_ = 2;
            }
            if (chunked_) {
                bytes = read_chunked(bytes, on_body);
            } else {
                on_body(bytes);
                bytes = {};
            }
        } else {
            return;
        }
    }
}

std::string_view ResponseReader::read_head(std::string_view bytes) {
    // Cannot go below zero: a line is accepted only if it fits the room together with its LF, and
    // head_bytes_ grows by just that much.
    const std::size_t room = max_head_bytes - head_bytes_;  // for the current line and its LF
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos || line_.size() + lf + 1 > room) {
        // With an LF in bytes but the line too long, this test always holds, so only a piece
        // without an LF is put by below. With room for 10 bytes, 9 without an LF are kept, as the
        // LF still fits; 10 fail.
        if (line_.size() + bytes.size() >= room) {
            // fail() shows line_ when the status line was never completed.
            if (!status_read_) line_.append(bytes.substr(0, max_shown_line));
            fail();
            return {};
        }
        line_.append(bytes);
        return {};
    }
    line_.append(bytes.substr(0, lf));
    head_bytes_ += line_.size() + 1;
    // Moved out of line_ because the calls below can reach fail(), which clears line_ while the
    // view passed to them is still in use.
    const std::string line = std::move(line_);
    line_.clear();
    take_head_line(without_cr(line));
    return bytes.substr(lf + 1);
}

void ResponseReader::take_head_line(std::string_view line) {
    if (!status_read_) {
        // Set before the line is read, so that fail() shows first_line_; line_ has been emptied by
        // now.
        status_read_ = true;
        read_status_line(line);
        // NTRIP 1 sends its data right after "ICY 200 OK", with or without
        // an empty line first; nothing that follows is a header.
        if (stage_ == Stage::head && icy_) end_head();
        return;
    }
    if (line.empty()) {
        end_head();
        return;
    }
    // A line without a colon says nothing this client needs; casters are
    // not all strict HTTP servers, so it is passed over.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = nmea::trim_spaces_and_tabs(line.substr(0, colon));
    const std::string_view value = nmea::trim_spaces_and_tabs(line.substr(colon + 1));
    // If a header is repeated, the last one counts.
    if (equal_ignoring_case(name, "Content-Type")) content_type_ = value;
    if (equal_ignoring_case(name, "Transfer-Encoding")) transfer_encoding_ = value;
}

// "HTTP/1.1 200 OK", "ICY 200 OK", "SOURCETABLE 200 OK", "HTTP/1.0 401 Unauthorized"
void ResponseReader::read_status_line(std::string_view line) {
    first_line_ = line.substr(0, max_shown_line);
    // Comes before the protocol check, which would report a refusal in words as malformed.
    if (is_refusal_line(line)) {
        read_refusal(line);
        return;
    }
    const std::size_t space = line.find(' ');
    const std::string_view protocol = line.substr(0, space);
    const bool http = protocol == "HTTP/1.1" || protocol == "HTTP/1.0";
    icy_ = protocol == "ICY";
    sourcetable_status_ = protocol == "SOURCETABLE";
    if (space == std::string_view::npos || !(http || icy_ || sourcetable_status_)) {
        fail();
        return;
    }
    const std::string_view rest = line.substr(space + 1);
    const std::string_view code = rest.substr(0, 3);
    // Exactly three digits, then a space or the end of the line: "200" and "200 OK" pass, "2000
    // OK" and "20 OK" do not.
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (rest.size() > 3 && rest[3] != ' ')) {
        fail();
        return;
    }
    status_code_ = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    status_text_ = rest.size() > 4 ? rest.substr(4) : std::string_view{};
}

// "ERROR - Bad Password", "ERROR - Bad Mountpoint": the caster's last word;
// whatever follows is not read.
void ResponseReader::read_refusal(std::string_view line) {
    // "ERROR - Bad Password" becomes unauthorized, "ERROR - Bad Mountpoint" refused. Status code 0
    // says that the caster gave none.
    answer_ = names_the_login(line) ? Answer::unauthorized : Answer::refused;
    status_code_ = 0;
    status_text_ = nmea::trim_spaces_and_tabs(line.substr(0, max_shown_line));
    stage_ = Stage::ended;
}

void ResponseReader::end_of_input() {
    // Some refusals come without a line end before the caster hangs up, so read_head() still holds
    // them in line_. Any other unfinished head is left in the head stage.
    if (stage_ != Stage::head || status_read_ || !is_refusal_line(line_)) return;
    status_read_ = true;
    // The view points into line_, which the refusal path does not touch, so it stays valid until
    // the clear below.
    read_status_line(without_cr(line_));
    line_.clear();
}

void ResponseReader::end_head() {
    // Comes before the status code, so an encoding that cannot be read makes even a 404 malformed.
    // The whole value is compared: "gzip, chunked" is turned away too.
    if (equal_ignoring_case(transfer_encoding_, "chunked")) {
        chunked_ = true;
    } else if (!transfer_encoding_.empty() && !equal_ignoring_case(transfer_encoding_, "identity")) {
        // gzip and the like: a body this client cannot read must not reach
        // the receiver as if it were corrections.
        fail();
        return;
    }

    switch (status_code_) {
        case 200: {
            // Parameters are cut off first, so "gnss/sourcetable; charset=utf-8" still counts as a
            // table.
            const std::string_view type =
                nmea::trim_spaces_and_tabs(std::string_view(content_type_).substr(0, content_type_.find(';')));
            answer_ = sourcetable_status_ || (!icy_ && equal_ignoring_case(type, "gnss/sourcetable"))
                          ? Answer::sourcetable
                          : Answer::data;
            break;
        }
        case 401:
            answer_ = Answer::unauthorized;
            break;
        case 404:
            answer_ = Answer::not_found;
            break;
        default:
            answer_ = Answer::other_error;
            break;
    }
    const bool wanted = answer_ == Answer::data || answer_ == Answer::sourcetable;
    // The body of an error answer is not read; feed() drops whatever comes once the stage is
    // ended.
    stage_ = wanted ? Stage::body : Stage::ended;
    if (wanted && icy_) icy_blank_ = 0;
}

// Each chunk: its size in hex, optional ";extensions", CR LF, the data,
// CR LF. A chunk of size 0 ends the body; trailer lines and an empty line
// follow it. Data goes straight on; only the short size and trailer lines
// are collected.
std::string_view ResponseReader::read_chunked(std::string_view bytes, const OnBody& on_body) {
    // Takes one step per call and leaves the rest to the loop in feed(). The states go round from
    // size_line through data, data_end_cr and, after a CR, data_end_lf, until a size of 0 leads to
    // trailer.
    switch (chunk_) {
        case Chunk::size_line:
        case Chunk::trailer: {
            const bool trailer = chunk_ == Chunk::trailer;
            // Each size line has the limit to itself, while all trailer lines together share one
            // allowance.
            const std::size_t limit = trailer ? max_head_bytes - trailer_bytes_ : max_chunk_line_bytes;
            const std::size_t lf = bytes.find('\n');
            if (lf == std::string_view::npos || line_.size() + lf + 1 > limit) {
                if (line_.size() + bytes.size() >= limit) {
                    fail();
                    return {};
                }
                line_.append(bytes);
                return {};
            }
            line_.append(bytes.substr(0, lf));
            const std::string_view line = without_cr(line_);
            if (!trailer) {
                // May call fail(), which clears line_ and leaves this view dangling, so line must
                // not be used after the call.
                take_chunk_size_line(line);
            } else if (line.empty()) {
                stage_ = Stage::ended;
            } else {
                trailer_bytes_ += line_.size() + 1;
            }
            line_.clear();
            return bytes.substr(lf + 1);
        }
        case Chunk::data: {
            // The smaller value is found in 64 bits before the cast, since a chunk size may not
            // fit a 32-bit size_t. Of a chunk of 418 bytes with 300 at hand, 300 go on and 118
            // remain for later calls.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left_, bytes.size()));
            on_body(bytes.substr(0, n));
            chunk_left_ -= n;
            if (chunk_left_ == 0) chunk_ = Chunk::data_end_cr;
            return bytes.substr(n);
        }
        case Chunk::data_end_cr:
        case Chunk::data_end_lf: {
            // Servers end chunks with CR LF; a bare LF is let through.
            const char c = bytes.front();
            // An LF is accepted in either state, a CR only in the first, so CR CR fails.
            if (c == '\n') {
                chunk_ = Chunk::size_line;
            } else if (c == '\r' && chunk_ == Chunk::data_end_cr) {
                chunk_ = Chunk::data_end_lf;
            } else {
                fail();
                return {};
            }
            return bytes.substr(1);
        }
    }
    return {};
}

// "1a2", "1A2;name=value", "1a2 ;name"
void ResponseReader::take_chunk_size_line(std::string_view line) {
    std::uint64_t size = 0;
    std::size_t digits = 0;
    // 15 hex digits cannot overflow 64 bits; no real chunk comes near.
    constexpr std::size_t max_digits = 15;
    for (; digits < line.size(); ++digits) {
        const char c = lower(line[digits]);
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0) break;
        // Leading zeros count as digits too. "1a2" runs through 1, 26 and 418.
        if (digits == max_digits) {
            fail();
            return;
        }
        size = size * 16 + static_cast<std::uint64_t>(value);
    }
    const std::string_view after = nmea::trim_spaces_and_tabs(line.substr(digits));
    // Blanks may stand before an extension, but "1a2 x" and an empty line are refused.
    if (digits == 0 || (!after.empty() && after.front() != ';')) {
        fail();
        return;
    }
    chunk_left_ = size;
    chunk_ = size == 0 ? Chunk::trailer : Chunk::data;
}

void ResponseReader::fail() {
    // After the head, the answer and status already read stay as they are, and only the stage
    // tells that the body broke off.
    if (stage_ == Stage::head) {
        // An answer that cannot be read has no trustworthy status; what
        // arrived of its first line is kept to show.
        answer_ = Answer::malformed;
        status_code_ = 0;
        status_text_ = status_read_ ? first_line_ : std::string(std::string_view(line_).substr(0, max_shown_line));
    }
    stage_ = Stage::failed;
    line_.clear();
    line_.shrink_to_fit();
}

// ------------------------------------------------------------- sourcetable

std::vector<Stream> parse_sourcetable(std::string_view body) {
    std::vector<Stream> streams;
    while (!body.empty()) {
        const std::size_t lf = body.find('\n');
        // A last line without an LF is read as well, since substr() then takes all that is left.
        const std::string_view line = without_cr(body.substr(0, lf));
        body = lf == std::string_view::npos ? std::string_view{} : body.substr(lf + 1);
        if (line.starts_with("ENDSOURCETABLE")) break;
        // Passes over the other records of a table, such as CAS and NET.
        if (!line.starts_with("STR;")) continue;
        Stream stream = read_stream(line);
        // A stream without a mountpoint has no name to request it by.
        if (!stream.mountpoint.empty()) streams.push_back(std::move(stream));
    }
    return streams;
}

}  // namespace ntrip
