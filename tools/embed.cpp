// Build-time tool: writes a C++ source holding files as byte arrays.
// Usage: qm_embed_tool [--gzip] OUT.cpp SETNAME name=path...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

std::string gzip(const std::string& in) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, in.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  bool compress = false;
  if (i < argc && std::string(argv[i]) == "--gzip") {
    compress = true;
    ++i;
  }
  if (argc - i < 2) {
    std::cerr << "usage: qm_embed_tool [--gzip] OUT.cpp SETNAME name=path...\n";
    return 2;
  }
  const std::string out_path = argv[i++];
  const std::string set = argv[i++];
  std::ostringstream src;
  src << "// Generated at build time. Do not edit.\n#include \"core/embedded.hpp\"\nnamespace {\n";
  std::vector<std::pair<std::string, size_t>> entries;
  for (int n = 0; i < argc; ++i, ++n) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "bad argument: " << arg << "\n";
      return 2;
    }
    std::ifstream f(arg.substr(eq + 1), std::ios::binary);
    if (!f) {
      std::cerr << "cannot read " << arg.substr(eq + 1) << "\n";
      return 1;
    }
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (compress) data = gzip(data);
    src << "const unsigned char d" << n << "[] = {";
    for (size_t k = 0; k < data.size(); ++k) {
      if (k % 32 == 0) src << "\n";
      src << static_cast<unsigned>(static_cast<unsigned char>(data[k])) << ',';
    }
    src << "0};\n";
    entries.emplace_back(arg.substr(0, eq), data.size());
  }
  src << "const qm::EmbeddedFile files[] = {\n";
  for (size_t n = 0; n < entries.size(); ++n) {
    src << "  {\"" << entries[n].first << "\", {reinterpret_cast<const char*>(d" << n << "), " << entries[n].second
        << "}, " << (compress ? "true" : "false") << "},\n";
  }
  if (entries.empty()) src << "  {\"\", {}, false},\n";
  src << "};\n}  // namespace\n\nstd::span<const qm::EmbeddedFile> qm_embedded_" << set << "() {\n  return std::span(files, "
      << entries.size() << ");\n}\n";
  const std::string tmp = out_path + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary);
    o << src.str();
    if (!o) return 1;
  }
  return std::rename(tmp.c_str(), out_path.c_str()) == 0 ? 0 : 1;
}
