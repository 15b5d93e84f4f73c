// Checks of the built 64-bit Windows module, read on this machine with the
// mingw-w64 binutils: the file type, the export directory, the imported DLLs,
// the version record and the manifest.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
// The three values are fixed when the test is compiled. An empty bundle path skips the tests,
// while an empty tool path fails them; SetUp makes that distinction.
const std::string bundlePath = VOVU_WINDOWS_BUNDLE;
const std::string objdump = VOVU_MINGW_OBJDUMP;
const std::string windres = VOVU_MINGW_WINDRES;

std::string modulePath()
{
    return bundlePath + "/Contents/x86_64-win/Osprane Vovu.vst3";
}

// Makes one shell word of any path, including one with spaces such as the module's own. Inside
// single quotes only the single quote itself is special, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted (const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += (c == '\'') ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

struct CommandResult
{
    // Stays -1 when the command could not be started or did not exit by itself, so comparing with
    // 0 covers those cases too.
    int status = -1;
    std::string output;
};

// Runs the command through the shell and collects everything it prints. Error output is merged
// into the same text, so a failed check can show the tool's own message.
CommandResult run (const std::string& command)
{
    CommandResult result;
    if (auto* pipe = ::popen ((command + " 2>&1").c_str(), "r"))
    {
        std::array<char, 4096> buffer {};
        size_t n = 0;
        // Reads until the command closes its end, and only then asks for the status. Appending by
        // count keeps any zero bytes.
        while ((n = std::fread (buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.output.append (buffer.data(), n);
        const int status = ::pclose (pipe);
        // pclose gives a wait status, not an exit code. The code is meaningful only after a normal
        // exit; an end by signal counts as -1.
        result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return result;
}

// Splits at line feeds. A carriage return before one stays on the line, and trimmed takes it off
// later.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        result.push_back (line);
    return result;
}

std::string upper (std::string text)
{
    // toupper is undefined for negative values, so each character goes in as unsigned char.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::toupper (c)); });
    return text;
}

std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t\r");
    return text.substr (first, last - first + 1);
}

// Each test reads the module afresh through these helpers, which run a tool and pick lines out of
// its text. A tool that fails is reported with EXPECT, because ASSERT cannot be used in a function
// that returns a value; the test then goes on with whatever text there was.
class WindowsModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp also keeps the test body from running, so the bodies
        // can rely on a module that opens and on both tool paths being set.
        if (bundlePath.empty())
            GTEST_SKIP() << "VOVU_WINDOWS_BUNDLE is empty: configure with -DVOVU_WINDOWS_BUNDLE=<path to Osprane Vovu.vst3> "
                            "after tools/windows/build-windows.sh to check the Windows module";

        ASSERT_TRUE (std::ifstream (modulePath()).good()) << "no Windows module at " << modulePath();
        ASSERT_FALSE (objdump.empty()) << "x86_64-w64-mingw32-objdump was not found";
        ASSERT_FALSE (windres.empty()) << "x86_64-w64-mingw32-windres was not found";
    }

    // objdump -p: the PE headers, the import and the export directories.
    std::string privateHeaders()
    {
        const auto result = run (shellQuoted (objdump) + " -p " + shellQuoted (modulePath()));
        EXPECT_EQ (result.status, 0) << result.output;
        return result.output;
    }

    // The module's resources, decompiled to resource script by windres.
    std::string resourceScript()
    {
        const auto result = run (shellQuoted (windres) + " -i " + shellQuoted (modulePath()) + " -O rc");
        EXPECT_EQ (result.status, 0) << result.output;
        return result.output;
    }

    // Walks the dump with one flag: everything before the table's heading is passed over, then
    // entries are taken until the first line that is not one. A line such as "[ 0] InitDll" gives
    // InitDll. Without the heading the list stays empty.
    std::vector<std::string> exportedNames()
    {
        std::vector<std::string> names;
        bool inTable = false;
        for (const auto& line : lines (privateHeaders()))
        {
            if (line.find ("[Ordinal/Name Pointer] Table") != std::string::npos)
            {
                inTable = true;
                continue;
            }
            if (! inTable)
                continue;
            static const std::regex entry (R"(^\s*\[\s*\d+\]\s+(\S.*)$)");
            std::smatch m;
            // The first line that does not fit ends the table, so bracketed lines further down the
            // dump cannot be taken for exports.
            if (std::regex_match (line, m, entry))
                names.push_back (trimmed (m[1]));
            else
                break;
        }
        return names;
    }

    // Gives the names in the order and spelling of the import directory. They are not made upper
    // case here; a caller that compares them has to do that.
    std::vector<std::string> importedDlls()
    {
        std::vector<std::string> dlls;
        static const std::regex entry (R"(^\s*DLL Name:\s*(\S.*)$)");
        for (const auto& line : lines (privateHeaders()))
        {
            std::smatch m;
            if (std::regex_match (line, m, entry))
                dlls.push_back (trimmed (m[1]));
        }
        return dlls;
    }

    // The text of one resource block of the decompiled script: the lines from
    // the one starting with header up to its closing END.
    std::vector<std::string> resourceBlock (const std::string& header)
    {
        std::vector<std::string> block;
        // Blocks nest, as the string tables inside a version record do, so the END that closes the
        // resource is the one that brings the count back to zero.
        int depth = 0;
        bool inside = false;
        for (const auto& line : lines (resourceScript()))
        {
            const auto text = trimmed (line);
            if (! inside)
            {
                // Looking backwards from position 0 can match only at the start of the line, which
                // makes this a prefix test. Attributes after the header on the same line do no
                // harm.
                if (text.rfind (header, 0) == 0)
                    inside = true;
                else
                    continue;
            }
            block.push_back (text);
            if (text == "BEGIN")
                ++depth;
            else if (text == "END" && --depth == 0)
                break;
        }
        // Empty when no line starts with header, which the tests take to mean that the resource is
        // absent.
        return block;
    }
};

TEST_F (WindowsModule, IsA64BitWindowsDll)
{
    const auto header = run (shellQuoted (objdump) + " -f " + shellQuoted (modulePath()));
    ASSERT_EQ (header.status, 0) << header.output;
    EXPECT_NE (header.output.find ("file format pei-x86-64"), std::string::npos) << header.output;
    EXPECT_NE (header.output.find ("architecture: i386:x86-64"), std::string::npos) << header.output;

    // The COFF file header itself: machine type 0x8664 (AMD64) and the DLL flag.
    std::ifstream in (modulePath(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // The DOS header is 0x40 bytes long, and its last four, from 0x3c, hold the offset of the PE
    // header.
    ASSERT_GT (bytes.size(), 0x40u);
    ASSERT_EQ (bytes[0], 'M');
    ASSERT_EQ (bytes[1], 'Z');
    // The offset is little-endian: the bytes 80 00 00 00 give 0x80. The top byte is widened to an
    // unsigned type first, so that shifting it by 24 cannot run into the sign bit of an int.
    const std::uint32_t peOffset = bytes[0x3c] | (bytes[0x3d] << 8) | (bytes[0x3e] << 16) | (std::uint32_t (bytes[0x3f]) << 24);
    // The signature takes 4 bytes and the COFF header 20, so the optional header starts 24 bytes
    // after the offset.
    ASSERT_LT (std::size_t (peOffset) + 24, bytes.size());
    // The length of 4 is given because the signature ends in two zero bytes, which a plain literal
    // would lose.
    EXPECT_EQ (std::string (bytes.begin() + peOffset, bytes.begin() + peOffset + 4), std::string ("PE\0\0", 4));
    const unsigned machine = bytes[peOffset + 4] | (bytes[peOffset + 5] << 8);
    // The characteristics are the last field of the COFF header, 18 bytes into it, so 4 + 18 = 22
    // from the signature.
    const unsigned characteristics = bytes[peOffset + 22] | (bytes[peOffset + 23] << 8);
    EXPECT_EQ (machine, 0x8664u);
    EXPECT_NE (characteristics & 0x2000u, 0u) << "not flagged as a DLL";
    const unsigned optionalMagic = bytes[peOffset + 24] | (bytes[peOffset + 25] << 8);
    EXPECT_EQ (optionalMagic, 0x20bu) << "not a PE32+ image";
}

TEST_F (WindowsModule, ExportsExactlyTheThreeEntryPoints)
{
    auto names = exportedNames();
    // Sorting makes the comparison independent of the table's order. Comparing whole lists means
    // an extra export fails the test just as a missing one does.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));
}

TEST_F (WindowsModule, ExportDirectoryNamesTheModule)
{
    // Fits the line of the export directory that starts with Name, then a hexadecimal address,
    // then the name itself, which may contain spaces.
    static const std::regex nameLine (R"(^Name\s+[0-9a-fA-F]+\s+(\S.*)$)");
    std::string name;
    for (const auto& line : lines (privateHeaders()))
    {
        std::smatch m;
        if (std::regex_match (line, m, nameLine))
            name = trimmed (m[1]);
    }
    // The name stays empty if there was no such line, so a missing export directory fails here
    // too.
    EXPECT_EQ (name, "Osprane Vovu.vst3");
}

TEST_F (WindowsModule, ImportsOnlyWindowsSystemDlls)
{
    // Libraries that every Windows 10 and 11 installation carries in System32.
    static const std::set<std::string> systemDlls {
        "ADVAPI32.DLL", "COMCTL32.DLL", "COMDLG32.DLL", "CRYPT32.DLL", "D2D1.DLL", "D3D11.DLL",
        "DWMAPI.DLL",   "DWRITE.DLL",   "DXGI.DLL",     "GDI32.DLL",   "IMM32.DLL", "KERNEL32.DLL",
        "MSVCRT.DLL",   "OLE32.DLL",    "OLEAUT32.DLL", "RPCRT4.DLL",  "SETUPAPI.DLL", "SHCORE.DLL",
        "SHELL32.DLL",  "SHLWAPI.DLL",  "USER32.DLL",   "UXTHEME.DLL", "VERSION.DLL", "WINHTTP.DLL",
        "WININET.DLL",  "WINMM.DLL",    "WS2_32.DLL",   "WSOCK32.DLL"
    };

    const auto dlls = importedDlls();
    ASSERT_FALSE (dlls.empty()) << "no import directory found";

    // Every name could be on the list and the list still be incomplete, so KERNEL32 is required as
    // well.
    bool hasKernel = false;
    for (const auto& dll : dlls)
    {
        // Import tables spell DLL names in mixed case, while the set above is in upper case.
        const auto name = upper (dll);
        hasKernel = hasKernel || name == "KERNEL32.DLL";
        // These three libraries would also fail the check against the set; naming them separately
        // gives a message that says what has to change in the linking.
        EXPECT_EQ (name.find ("LIBSTDC++"), std::string::npos) << dll << ": the C++ runtime must be linked statically";
        EXPECT_EQ (name.find ("LIBGCC"), std::string::npos) << dll << ": libgcc must be linked statically";
        EXPECT_EQ (name.find ("WINPTHREAD"), std::string::npos) << dll << ": winpthread must be linked statically";
        EXPECT_TRUE (systemDlls.count (name) == 1) << dll << " is not a Windows system DLL";
    }
    EXPECT_TRUE (hasKernel);
}

TEST_F (WindowsModule, VersionRecordDescribesTheProduct)
{
    const auto block = resourceBlock ("1 VERSIONINFO");
    ASSERT_FALSE (block.empty()) << "no version resource:\n" << resourceScript();

    std::map<std::string, std::string> fixed;
    std::map<std::string, std::string> strings;
    std::string stringBlock, translation;
    static const std::regex fixedLine (R"(^(FILEVERSION|PRODUCTVERSION|FILETYPE|FILEOS)\s+(.*)$)");
    // Only a block named by eight hexadecimal digits fits, the language and code page of a string
    // table, so blocks with other names are passed over. The raw strings need a delimiter of their
    // own because the patterns contain a closing parenthesis followed by a quote.
    static const std::regex blockLine (R"re(^BLOCK\s+"([0-9A-Fa-f]{8})"$)re");
    static const std::regex valueLine (R"re(^VALUE\s+"([^"]+)",\s*"(.*)"$)re");
    // The translation is a pair of numbers without quotes, which valueLine would not match, so it
    // has its own pattern.
    static const std::regex translationLine (R"re(^VALUE\s+"Translation",\s*(.*)$)re");

    for (const auto& line : block)
    {
        std::smatch m;
        if (std::regex_match (line, m, fixedLine))
            fixed[m[1]] = trimmed (m[2]);
        else if (std::regex_match (line, m, blockLine))
            stringBlock = upper (m[1]);
        else if (std::regex_match (line, m, translationLine))
            translation = trimmed (m[1]);
        else if (std::regex_match (line, m, valueLine))
            strings[m[1]] = m[2];
    }

    // Looking up a missing key gives an empty string, so an absent entry shows as a plain
    // mismatch.
    EXPECT_EQ (fixed["FILEVERSION"], "0, 5, 2, 0");
    EXPECT_EQ (fixed["PRODUCTVERSION"], "0, 5, 2, 0");
    EXPECT_EQ (fixed["FILETYPE"], "0x2"); // VFT_DLL
    EXPECT_EQ (stringBlock, "040904E4");  // U.S. English, code page 1252
    EXPECT_EQ (translation, "0x409, 1252");
    EXPECT_EQ (strings["CompanyName"], "Corvain Audio");
    EXPECT_EQ (strings["FileDescription"], "Osprane Vovu");
    EXPECT_EQ (strings["ProductName"], "Osprane Vovu");
    EXPECT_EQ (strings["FileVersion"], "0.5.2");
    EXPECT_EQ (strings["ProductVersion"], "0.5.2");

    // The resource itself is filed under U.S. English.
    const auto script = resourceScript();
    const auto at = script.find ("1 VERSIONINFO");
    // A LANGUAGE statement applies to the resources after it, so the nearest one before the record
    // is the one that counts. The search therefore runs backwards from the record.
    const auto language = script.rfind ("LANGUAGE", at);
    ASSERT_NE (language, std::string::npos);
    EXPECT_EQ (script.substr (language, script.find ('\n', language) - language), "LANGUAGE 9, 1");
}

TEST_F (WindowsModule, ManifestAsksForNoElevationAndCommonControls6)
{
    // A DLL's manifest: type 24 (RT_MANIFEST), id 2. windres prints its bytes
    // as quoted pieces with doubled quotes and C escapes.
    const auto block = resourceBlock ("2 24");
    ASSERT_FALSE (block.empty()) << "no manifest resource:\n" << resourceScript();

    std::string xml;
    for (const auto& line : block)
    {
        // Keeps only the quoted pieces and passes over the header, BEGIN and END. The size is
        // tested first: front and back need a line that is not empty, and a lone quote would
        // otherwise count as both ends.
        if (line.size() < 2 || line.front() != '"' || line.back() != '"')
            continue;
        const auto piece = line.substr (1, line.size() - 2);
        for (size_t i = 0; i < piece.size(); ++i)
        {
            // A doubled quote stands for one, so the second is skipped. Without this every
            // attribute value would carry extra quotes and the searches below would miss them.
            if (piece[i] == '"' && i + 1 < piece.size() && piece[i + 1] == '"')
            {
                xml += '"';
                ++i;
            }
            else if (piece[i] == '\\' && i + 1 < piece.size())
            {
                // Takes the character after the backslash and moves past it. Apart from n, r and t
                // it stands for itself, so a doubled backslash gives one.
                const char c = piece[++i];
                xml += (c == 'n') ? '\n' : (c == 'r') ? '\r' : (c == 't') ? '\t' : c;
            }
            else
            {
                xml += piece[i];
            }
        }
    }

    ASSERT_NE (xml.find ("<assembly"), std::string::npos) << xml;

    // Gives the first start tag whose name begins with tag, up to its closing bracket, or an empty
    // string when there is none.
    auto element = [&xml] (const std::string& tag)
    {
        const auto start = xml.find ("<" + tag);
        return start == std::string::npos ? std::string() : xml.substr (start, xml.find ('>', start) - start + 1);
    };
    auto attribute = [] (const std::string& elementText, const std::string& name)
    {
        // The white space in front keeps a search for one attribute from matching the end of a
        // longer name.
        const std::regex pattern ("\\s" + name + "=\"([^\"]*)\"");
        std::smatch m;
        return std::regex_search (elementText, m, pattern) ? std::string (m[1]) : std::string ("<missing>");
    };

    const auto level = element ("requestedExecutionLevel");
    EXPECT_EQ (attribute (level, "level"), "asInvoker");
    EXPECT_EQ (attribute (level, "uiAccess"), "false");

    // This is the first identity in the manifest, and the checks expect it to be the one of the
    // common controls. An identity for the module itself, placed earlier, would be picked up here
    // instead.
    const auto identity = element ("assemblyIdentity");
    EXPECT_NE (xml.find ("<dependentAssembly>"), std::string::npos);
    EXPECT_EQ (attribute (identity, "type"), "win32");
    EXPECT_EQ (attribute (identity, "name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ (attribute (identity, "version"), "6.0.0.0");
    EXPECT_EQ (attribute (identity, "publicKeyToken"), "6595b64144ccf1df");
}
} // namespace
