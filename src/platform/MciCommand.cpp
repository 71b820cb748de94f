/*
 * Turns a recorder's command string into an MciCommand and builds the header of the wave file that
 * a recording becomes. The text is first cut into words; the verb then decides how the rest is
 * read, and a word that doesn't fit its verb makes the whole command nothing rather than a partial
 * result. The header and the size limit belong together: a data size within the limit keeps the
 * header's 32-bit sizes from wrapping.
 */
#include "platform/MciCommand.h"

#include <charconv>
#include <vector>

namespace platform {

namespace {

// Folds only A to Z, so the result doesn't depend on the locale; other bytes must match exactly.
bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower
            = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Words split at blanks; a word in double quotes may hold blanks.
std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        if (i == text.size()) {
            break;
        }
        std::string word;
        if (text[i] == '"') {
            const auto close = text.find('"', i + 1);
            // Without a closing quote the word runs to the end of the text. A pair with nothing
            // between still yields an empty word, so callers check for that.
            const auto end = close == std::string_view::npos ? text.size() : close;
            word = std::string(text.substr(i + 1, end - i - 1));
            // Goes on right behind the closing quote, so "a"b gives two words, a and b.
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
                word += text[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The whole word must be a decimal number that fits an int: "16" passes, while "16x", "+16" and an
// empty word give nothing.
std::optional<int> Number(const std::string& word)
{
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// Lowest byte first, whatever the machine's byte order: 44100 (0xAC44) in 4 bytes is 44 AC 00 00.
// Bits above the given width are dropped.
void PutLittle(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

} // namespace

std::optional<MciCommand> ParseMciCommand(std::string_view text)
{
    const std::vector<std::string> words = Words(text);
    if (words.size() < 2) {
        return std::nullopt;
    }
    MciCommand command;
    const std::string& verb = words[0];
    if (SameWord(verb, "open")) {
        // OPEN NEW TYPE WAVEAUDIO ALIAS name
        command.verb = MciCommand::Verb::Open;
        bool isNew = false;
        bool wave = false;
        // The parts may come in any order, and a repeated one overrides the earlier. A type or
        // alias at the very end has no value and falls through to the refusal.
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (SameWord(words[i], "new")) {
                isNew = true;
            } else if (SameWord(words[i], "type") && i + 1 < words.size()) {
                wave = SameWord(words[++i], "waveaudio");
            } else if (SameWord(words[i], "alias") && i + 1 < words.size()) {
                command.alias = words[++i];
            } else {
                return std::nullopt;
            }
        }
        // Another device type still parses, with this flag false, so the caller has to look at it.
        command.newWaveAudio = isNew && wave;
        if (command.alias.empty()) {
            return std::nullopt;
        }
        return command;
    }
    command.alias = words[1];
    if (SameWord(verb, "set")) {
        command.verb = MciCommand::Verb::Set;
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& key = words[i];
            if (SameWord(key, "time") && i + 2 < words.size() && SameWord(words[i + 1], "format")) {
                // Steps onto the unit, and the loop's own step then passes it: in "set x time
                // format ms", i goes from 2 to 4, then 5.
                i += 2; // the unit of positions: nothing here reports positions
                continue;
            }
            if (i + 1 >= words.size()) {
                return std::nullopt;
            }
            const std::optional<int> value = Number(words[i + 1]);
            // Runs before the key is looked at, so even the keys ignored below need a positive
            // number.
            if (!value || *value <= 0) {
                return std::nullopt;
            }
            if (SameWord(key, "bitspersample")) {
                command.bitsPerSample = *value;
            } else if (SameWord(key, "channels")) {
                command.channels = *value;
            } else if (SameWord(key, "samplespersec")) {
                // These two are accepted but not stored; WaveHeader works out both figures from
                // the format itself.
                command.samplesPerSecond = *value;
            } else if (!SameWord(key, "bytespersec") && !SameWord(key, "alignment")) {
                return std::nullopt;
            }
            ++i;
        }
        return command;
    }
    if (SameWord(verb, "save")) {
        // A path with blanks must be quoted, otherwise it counts as several words and is refused.
        if (words.size() != 3 || words[2].empty()) {
            return std::nullopt;
        }
        command.verb = MciCommand::Verb::Save;
        command.path = words[2];
        return command;
    }
    // The remaining verbs take an alias and nothing else.
    if (words.size() != 2) {
        return std::nullopt;
    }
    if (SameWord(verb, "record")) {
        command.verb = MciCommand::Verb::Record;
    } else if (SameWord(verb, "stop")) {
        command.verb = MciCommand::Verb::Stop;
    } else if (SameWord(verb, "close")) {
        command.verb = MciCommand::Verb::Close;
    } else {
        return std::nullopt;
    }
    return command;
}

std::string WaveHeader(const WaveFormat& format, std::uint32_t dataBytes)
{
    const auto blockAlign = static_cast<std::uint32_t>(format.BytesPerFrame());
    const auto rate = static_cast<std::uint32_t>(format.samplesPerSecond);
    std::string header = "RIFF";
    // The RIFF size leaves out its own 8-byte start, so it is the 44 header bytes less 8, plus the
    // data.
    PutLittle(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLittle(header, 16, 4);
    PutLittle(header, 1, 2); // PCM
    PutLittle(header, static_cast<std::uint32_t>(format.channels), 2);
    PutLittle(header, rate, 4);
    // Bytes per second: 44100 frames of 4 bytes make 176400.
    PutLittle(header, rate * blockAlign, 4);
    PutLittle(header, blockAlign, 2);
    PutLittle(header, static_cast<std::uint32_t>(format.bitsPerSample), 2);
    header += "data";
    PutLittle(header, dataBytes, 4);
    return header;
}

std::uint32_t MaxWaveDataBytes(const WaveFormat& format)
{
    const std::uint32_t most = 0xFFFFFFFFu - 36;
    const auto frame = static_cast<std::uint32_t>(format.BytesPerFrame());
    // Cut down to whole frames: with 4-byte frames 4294967259 becomes 4294967256. A format whose
    // frame comes to 0 bytes, such as one under 8 bits, gets 0 instead of a division by zero.
    return frame == 0 ? 0 : most - most % frame;
}

} // namespace platform
