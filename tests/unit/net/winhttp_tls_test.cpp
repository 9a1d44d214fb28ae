// The WinHTTP client's certificate checks, run under Wine. This build's cpp-httplib has no TLS, so
// the fakes are openssl's test server, a Linux program that Wine starts beside the test and that
// the client reaches on 127.0.0.1; the test authority is added to the user's Root store of the Wine
// prefix for the suite's time (the client trusts only what the system's store holds). Wine's chain
// check reads the store once per process, at its first certificate check, which an earlier test of
// this process may have made: the checks run in a new process of this program.
#ifdef _WIN32
#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/http.hpp"
#include "platform/digest.hpp"
#include "platform/windows/processes.hpp"
#include "support/own_program.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// Wine's own calls between Windows and Unix file names (kernel32 exports them only under Wine).
using UnixFileName = char*(CDECL*)(LPCWSTR);
using DosFileName = WCHAR*(CDECL*)(LPCSTR);

UnixFileName unix_file_name_call() {
  return reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string unix_path(const fs::path& p) {
  char* name = unix_file_name_call()(p.c_str());
  std::string out = name != nullptr ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

fs::path dos_path(const std::string& unix_name) {
  const auto call = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  WCHAR* name = call(unix_name.c_str());
  fs::path out = name != nullptr ? fs::path(name) : fs::path();
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Starts a shell script as a Linux process. Wine gives such a process no handle to wait on, so
// the script says it is done by creating a file.
void start_linux_script(const fs::path& script) {
  std::wstring command =
      L"\"" + dos_path("/bin/sh").wstring() + L"\" \"" + fs::path(unix_path(script)).wstring() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  platform::close_started(pi);
}

bool wait_for_file(const fs::path& file) {
  return test::wait_for([&] { return fs::exists(file); }, std::chrono::seconds(60));
}

// The servers' certificates: signed by the trusted test authority for 127.0.0.1, by an authority
// nobody trusts, by the test authority for another host name, and by it but expired yesterday.
// 127.0.0.1 is named as an address and as a DNS name too: Wine's name check reads only DNS names.
constexpr const char* kServers[] = {"trusted", "untrusted", "wronghost", "expired"};

constexpr const char* kMakeAndServe = R"sh(set -e
cd "$(dirname "$0")"
exec >make.log 2>&1
authority() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
}
server() {
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\n' "$3" > "$1.cnf"
  openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial -days "$5" -extfile "$1.cnf" -out "$1.pem"
}
authority ca Quillmora-Test-CA
authority other Nobody-Trusts-This-CA
server trusted 127.0.0.1 IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost ca 2
server untrusted 127.0.0.1 IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost other 2
server wronghost other.example DNS:other.example ca 2
server expired 127.0.0.1 IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost ca -1
# A whole response with its length: the server waits for the client's closing alert before it
# closes the connection, which Wine's WinHTTP never sends, so a response read to its end would hang.
body="served by openssl s_server"
printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n%s' "${#body}" "$body" >page
for name in trusted untrusted wronghost expired; do
  # Each ends by itself after five minutes, should the suite's end never stop it.
  timeout 300 openssl s_server -accept 127.0.0.1:0 -cert "$name.pem" -key "$name.key" -HTTP >"$name.out" 2>&1 &
  echo $! >"$name.pid"
done
touch made
)sh";

constexpr const char* kStop = R"sh(cd "$(dirname "$0")"
for pid in *.pid; do kill "$(cat "$pid")" 2>/dev/null || true; done
touch stopped
)sh";

// In the process that runs the checks: the folder of the running fakes.
constexpr const wchar_t* kFakesVariable = L"QM_WINHTTP_TLS_FAKES";

fs::path fakes_from_parent() {
  std::wstring value(MAX_PATH * 4, L'\0');
  const DWORD n = GetEnvironmentVariableW(kFakesVariable, value.data(), static_cast<DWORD>(value.size()));
  if (n == 0 || n >= value.size()) return {};
  value.resize(n);
  return value;
}

class WinHttpTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (unix_file_name_call() == nullptr) return;  // not under Wine
    checker_dir_ = fakes_from_parent();
    if (!checker_dir_.empty()) {
      std::istringstream lines(test::read_text(checker_dir_ / "urls"));
      for (std::string name, url; lines >> name >> url;) urls_[name] = url;
      return;
    }
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("qm-tls-" + std::to_string(rd()));
    fs::create_directories(dir_);
    test::write_text(dir_ / "make.sh", kMakeAndServe);
    start_linux_script(dir_ / "make.sh");
    ASSERT_TRUE(wait_for_file(dir_ / "made")) << "the certificates and servers were not made";
    for (const char* name : kServers) {
      const fs::path out = dir_ / (std::string(name) + ".out");
      std::string port;
      test::wait_for(
          [&] {
            const std::string text = fs::exists(out) ? test::read_text(out) : "";
            const auto at = text.find("ACCEPT 127.0.0.1:");
            if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
            port = text.substr(at + 17, text.find('\n', at) - at - 17);
            return true;
          },
          std::chrono::seconds(30));
      ASSERT_FALSE(port.empty()) << name << " server did not start";
      urls_[name] = "https://127.0.0.1:" + port + "/page";
    }
    std::string urls;
    for (const auto& [name, url] : urls_) urls += name + " " + url + "\n";
    test::write_text(dir_ / "urls", urls);
    // The test authority, in the user's Root store for the suite's time, written as the registry
    // store keeps it: a key named by its SHA-1 hash that holds the serialized certificate as "Blob".
    // The chain check of the checking process reads it from there.
    const std::string pem = test::read_text(dir_ / "ca.pem");
    DWORD size = 0;
    ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr));
    std::string der(size, '\0');
    ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                     &size, nullptr, nullptr));
    PCCERT_CONTEXT cert =
        CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
    ASSERT_NE(cert, nullptr) << GetLastError();
    // The hash comes from the program's own digest and is set on the certificate, so nothing here asks
    // the CryptoAPI provider for it: under Wine, with several processes starting on a new prefix, that
    // at times failed with ERROR_INVALID_PARAMETER.
    platform::Digest sha1(platform::DigestKind::sha1);
    sha1.update(der.data(), der.size());
    const std::string digest = sha1.finish();
    std::vector<BYTE> hash(digest.begin(), digest.end());
    CRYPT_HASH_BLOB hash_blob{static_cast<DWORD>(hash.size()), hash.data()};
    std::vector<BYTE> blob;
    DWORD blob_size = 0;
    bool serialized = CertSetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, 0, &hash_blob) &&
                      CertSerializeCertificateStoreElement(cert, 0, nullptr, &blob_size);
    if (serialized) {
      blob.resize(blob_size);
      serialized = CertSerializeCertificateStoreElement(cert, 0, blob.data(), &blob_size);
    }
    const DWORD serialize_error = GetLastError();
    CertFreeCertificateContext(cert);
    ASSERT_TRUE(serialized) << serialize_error;
    hash_ = hash;  // from here on the suite's end removes the key
    HKEY key = nullptr;
    LSTATUS rc =
        RegCreateKeyExW(HKEY_CURRENT_USER, added_key().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    rc = RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob.data(), blob_size);
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS);
  }

  // The registry key of the test authority in the user's Root store.
  static std::wstring added_key() {
    std::wstring name = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
    constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    for (const BYTE b : hash_) {
      name += kHex[b >> 4];
      name += kHex[b & 15];
    }
    return name;
  }

  static HCERTSTORE user_root() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  }

  // The test authority's entry in the user's Root store, or null.
  static PCCERT_CONTEXT find_added(HCERTSTORE root) {
    CRYPT_HASH_BLOB blob{static_cast<DWORD>(hash_.size()), hash_.data()};
    return CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
  }

  static void TearDownTestSuite() {
    if (!hash_.empty()) {
      const LSTATUS rc = RegDeleteKeyW(HKEY_CURRENT_USER, added_key().c_str());
      EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
      HCERTSTORE root = user_root();
      if (root != nullptr) {
        PCCERT_CONTEXT left = find_added(root);
        EXPECT_EQ(left, nullptr) << "the test authority was left in the user's Root store";
        if (left != nullptr) CertFreeCertificateContext(left);
        CertCloseStore(root, 0);
      }
      hash_.clear();
    }
    if (dir_.empty()) return;
    test::write_text(dir_ / "stop.sh", kStop);
    start_linux_script(dir_ / "stop.sh");
    wait_for_file(dir_ / "stopped");
    std::error_code ec;
    fs::remove_all(dir_, ec);
    dir_.clear();
  }

  void SetUp() override {
    if (unix_file_name_call() == nullptr) GTEST_SKIP() << "the TLS fakes are Linux programs that only Wine starts";
  }

  static std::string failure(const std::string& url) {
    try {
      HttpClient c;
      (void)c.get(url);
      return "<no error>";
    } catch (const HttpError& e) {
      return e.what();
    }
  }

  // Runs this test again in a new process of this program, without gtest's sharding, against
  // this suite's fakes; it says it got through the checks by creating a file.
  static void check_in_new_process() {
    HANDLE process = nullptr;
    ASSERT_NO_THROW(process = test::start_own_program(L"WinHttpTls.*", kFakesVariable, dir_.wstring()));
    const DWORD waited = WaitForSingleObject(process, 120000);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the checking process did not end";
    EXPECT_EQ(code, 0u) << "the checks failed in the checking process (its output is above)";
    EXPECT_TRUE(fs::exists(dir_ / "checked")) << "the checking process ran no checks";
  }

  static inline fs::path dir_;
  static inline fs::path checker_dir_;  // in the checking process: the fakes' folder
  static inline std::map<std::string, std::string> urls_;
  static inline std::vector<BYTE> hash_;  // the test authority's SHA-1 hash, once added
};

TEST_F(WinHttpTls, TrustsTheSystemStoreAndRefusesBadCertificates) {
  if (checker_dir_.empty()) {
    check_in_new_process();
    return;
  }
  HttpClient c;
  const HttpResponse ok = c.get(urls_["trusted"]);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "served by openssl s_server");

  // Refused with the program's text.
  for (const char* server : {"untrusted", "wronghost", "expired"}) {
    const std::string url = urls_[server];
    const std::string error = failure(url);
    EXPECT_TRUE(error.starts_with(url + ": Connection Failed: ")) << server << ": " << error;
  }
  test::write_text(checker_dir_ / "checked", "");
}

}  // namespace
}  // namespace qm
#endif
