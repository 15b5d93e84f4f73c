// Rewrites the scale points of the choice parameters in an LV2 bundle's
// dsp.ttl in the parameters' own units.
//
// The framework's Turtle writer gives every parameter its range in the
// parameter's units (a choice of four: 0 to 3), and the parameter takes
// patch:Set values in those units, but writes the scale points of a stepped
// parameter as normalised values (0, 1/3, 2/3, 1). A host that offers the
// scale points as a list (Ardour does) would send 1/3 for the second choice,
// which the plug-in reads as the first. Here the k-th scale point of a
// parameter whose range runs over whole numbers from minimum to maximum gets
// the value minimum + k; toggles (0 to 1) are unchanged by that.
//
// The writer also names the plug-in only an lv2:Plugin; hosts sort plug-ins
// by class, so it is made an lv2:DelayPlugin as well.
//
// Usage: vovu-lv2-scale-points BUNDLE/dsp.ttl   (rewritten in place, whole)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
bool readNumber (const std::string& block, const std::string& predicate, double& value)
{
    const std::regex pattern (predicate + "\\s+(-?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?)");
    std::smatch match;
    if (! std::regex_search (block, match, pattern))
        return false;
    value = std::stod (match[1].str());
    return true;
}

bool isWhole (double v)
{
    return std::isfinite (v) && v == std::floor (v);
}

std::string fixBlock (const std::string& block, bool& changed)
{
    double minimum = 0.0, maximum = 0.0;
    if (block.find ("lv2:scalePoint") == std::string::npos || ! readNumber (block, "lv2:minimum", minimum)
        || ! readNumber (block, "lv2:maximum", maximum) || ! isWhole (minimum) || ! isWhole (maximum))
        return block;

    const std::regex value ("rdf:value\\s+[^ ;\\n\\t]+");
    std::string result;
    auto start = block.cbegin();
    long k = 0;
    for (std::sregex_iterator it (block.begin(), block.end(), value), end; it != end; ++it, ++k)
    {
        result.append (start, block.cbegin() + it->position());
        result += "rdf:value " + std::to_string (static_cast<long> (minimum) + k);
        start = block.cbegin() + it->position() + it->length();
    }
    result.append (start, block.cend());

    if (static_cast<double> (k - 1) != maximum - minimum)
        return block; // not one scale point per whole number of the range: left as it is
    changed = changed || result != block;
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vovu-lv2-scale-points BUNDLE/dsp.ttl\n";
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        std::cerr << "vovu-lv2-scale-points: cannot read " << path << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto turtle = text.str();

    // Statements are separated by blank lines.
    std::string fixed;
    bool changed = false;
    size_t from = 0;
    while (from < turtle.size())
    {
        auto to = turtle.find ("\n\n", from);
        to = to == std::string::npos ? turtle.size() : to + 2;
        fixed += fixBlock (turtle.substr (from, to - from), changed);
        from = to;
    }
    const std::string plainClass = "\ta lv2:Plugin ;\n";
    if (const auto at = fixed.find (plainClass); at != std::string::npos)
    {
        fixed.replace (at, plainClass.size(), "\ta lv2:Plugin , lv2:DelayPlugin ;\n");
        changed = true;
    }
    if (! changed)
        return 0;

    // Written beside and moved over the original, so the file is never half-written.
    const auto temporary = path + ".new";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << fixed;
        if (! out.flush())
        {
            std::remove (temporary.c_str());
            std::cerr << "vovu-lv2-scale-points: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::remove (temporary.c_str());
        std::cerr << "vovu-lv2-scale-points: cannot replace " << path << "\n";
        return 1;
    }
    return 0;
}
