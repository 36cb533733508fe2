// The URL Standard's tricky cases as tables: input, base, and the serialisation (or failure).

#include "platform/url/host.hpp"
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* input;
    const char* base;  // nullptr: no base
    const char* href;  // nullptr: failure
};

std::string show(const Case& c) {
    return std::string("input \"") + c.input + "\" base " + (c.base ? c.base : "(none)");
}

void check(const Case& c) {
    std::optional<platform::url::Url> base;
    if (c.base) {
        base = platform::url::parse(c.base);
        ASSERT_TRUE(base) << "base fails: " << c.base;
    }
    auto u = platform::url::parse(c.input, base ? &*base : nullptr);
    if (!c.href) {
        EXPECT_FALSE(u) << show(c) << " gave " << u->href();
        return;
    }
    ASSERT_TRUE(u) << show(c) << " failed, expected " << c.href;
    EXPECT_EQ(u->href(), c.href) << show(c);
}

// clang-format off
const Case hosts[] = {
    {"http://example.com/", nullptr, "http://example.com/"},
    {"HTTP://EXAMPLE.COM/A", nullptr, "http://example.com/A"},
    {"http://faß.ExAmPlE/", nullptr, "http://xn--fa-hia.example/"},
    {"http://ẞ.com/", nullptr, "http://xn--zca.com/"},
    {"http://日本.jp/", nullptr, "http://xn--wgv71a.jp/"},
    {"http://%E6%97%A5%E6%9C%AC.jp/", nullptr, "http://xn--wgv71a.jp/"},
    {"http://ＡＢＣ.com/", nullptr, "http://abc.com/"},
    {"http://a。b/", nullptr, "http://a.b/"},
    {"http://≠/", nullptr, "http://xn--1ch/"},
    {"http://⑴.com/", nullptr, "http://(1).com/"},
    {"http://xn--a.com", nullptr, nullptr},
    {"http://xn--zca.com/", nullptr, "http://xn--zca.com/"},
    {"http://XN--ZCA.com/", nullptr, "http://xn--zca.com/"},
    {"http://xn--tešla/", nullptr, nullptr},
    {"http://xn--/", nullptr, nullptr},
    {"http://xn--localhost-/", nullptr, nullptr},   // decodes to ASCII only
    {"http://xn---csc/", nullptr, nullptr},         // a leading delimiter is no digit
    {"http://xn--ls8h/", nullptr, "http://xn--ls8h/"},
    {"http://a\xE2\x80\x8C" "b/", nullptr, nullptr},  // ZWNJ between non-joining letters
    {"http://\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D/", nullptr, "http://xn--11b6iy14e/"},  // ZWJ after virama
    {"http://a\xD9\xA1/", nullptr, nullptr},        // Bidi rule: Arabic digit in an LTR label
    {"http://\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84.com/", nullptr, "http://xn--mgbh0fb.com/"},
    // A digits-only label in a Bidi domain name: fine before every right-to-left label, not after
    // one; the digits-only last label makes the host an IPv4 candidate besides.
    {"http://1.\xD9\x8A/", nullptr, "http://1.xn--mhb/"},
    {"http://1.2.\xD9\x8A.com/", nullptr, "http://1.2.xn--mhb.com/"},
    {"http://1.xn--mhb/", nullptr, "http://1.xn--mhb/"},
    {"http://\xD9\x8A.1/", nullptr, nullptr},
    {"http://xn--mhb.1/", nullptr, nullptr},
    {"http://\xD9\x8A.1.com/", nullptr, nullptr},
    {"http://\xD9\x8A./", nullptr, "http://xn--mhb./"},
    {"http://\xD9\x8A" "a/", nullptr, nullptr},              // an RTL label with an L inside
    {"http://0a.\xD7\x90/", nullptr, nullptr},              // a digit-first label that is not only digits
    {"http://0\xC3\xA0.\xD7\x90/", nullptr, nullptr},
    {"http://a.\xD7\x90\xCC\x88/", nullptr, "http://a.xn--ssa73l/"},  // NSM after the RTL end
    {"http://\xD7\x90" "0\xD9\xA0/", nullptr, nullptr},   // EN and AN in one RTL label
    {"http://\xC2\xAD/", nullptr, nullptr},         // maps to the empty string
    {"http://a\xC2\xAD" "b.com/", nullptr, "http://ab.com/"},
    {"http://-x.com/", nullptr, "http://-x.com/"},  // CheckHyphens is false
    {"http://x-.com/", nullptr, "http://x-.com/"},
    {"http://ab--c.com/", nullptr, "http://ab--c.com/"},
    {"http://a..b/", nullptr, "http://a..b/"},      // VerifyDnsLength is false
    {"http://a_b*c/", nullptr, "http://a_b*c/"},    // UseSTD3ASCIIRules is false
    {"http://a b/", nullptr, nullptr},
    {"http://a<b/", nullptr, nullptr},
    {"http://a^b/", nullptr, nullptr},
    {"http://a|b/", nullptr, nullptr},
    {"http://a%b/", nullptr, nullptr},
    {"http://%25/", nullptr, nullptr},
    {"http://%zz/", nullptr, nullptr},
    {"http://a%7Fb/", nullptr, nullptr},
    {"http://%00/", nullptr, nullptr},
    {"http://a\x01" "b/", nullptr, nullptr},
    {"http://％２５/", nullptr, nullptr},           // fullwidth percent maps to "%"
    {"http://%ef%bc%85/", nullptr, nullptr},
    {"http://%ff/", nullptr, nullptr},
    {"http://%41.com/", nullptr, "http://a.com/"},
    {"http://a%2Eb/", nullptr, "http://a.b/"},
    {"sc://ñ", nullptr, "sc://%C3%B1"},
    {"sc://%/", nullptr, "sc://%/"},
    {"sc://a%zz/", nullptr, "sc://a%zz/"},
    {"sc://\x01/", nullptr, "sc://%01/"},
    {"sc://a b/", nullptr, nullptr},
    {"sc://a<b/", nullptr, nullptr},
    {"sc://a\\b/", nullptr, nullptr},
    {"sc://a^b/", nullptr, nullptr},
    {"sc://a%00b/", nullptr, "sc://a%00b/"},
    {"sc://A.B/", nullptr, "sc://A.B/"},
    {"sc://[::1]/", nullptr, "sc://[::1]/"},
    {"sc://[::1]x/", nullptr, nullptr},
    {"sc://]/", nullptr, nullptr},
    {"sc://", nullptr, "sc://"},
    {"sc:///", nullptr, "sc:///"},
    {"sc://@/", nullptr, nullptr},
    {"sc://:1/", nullptr, nullptr},
    {"http://a:b@/", nullptr, nullptr},
    {"http://@/", nullptr, nullptr},
    {"http:///", nullptr, nullptr},
    {"http://:80/", nullptr, nullptr},
};
// clang-format on

// clang-format off
const Case ipv4[] = {
    {"http://0x7f.1", nullptr, "http://127.0.0.1/"},
    {"http://1.2.3.4.5", nullptr, nullptr},
    {"http://1.2.3.4.5.com/", nullptr, "http://1.2.3.4.5.com/"},
    {"http://192.168.0.257", nullptr, nullptr},
    {"http://0300.0250.0.01/", nullptr, "http://192.168.0.1/"},
    {"http://0xc0.0xa8.0x1/", nullptr, "http://192.168.0.1/"},
    {"http://0XC0.0XA8.1/", nullptr, "http://192.168.0.1/"},
    {"http://3232235521/", nullptr, "http://192.168.0.1/"},
    {"http://4294967295/", nullptr, "http://255.255.255.255/"},
    {"http://4294967296/", nullptr, nullptr},
    {"http://0xffffffff/", nullptr, "http://255.255.255.255/"},
    {"http://0x100000000/", nullptr, nullptr},
    {"http://999999999999999999999/", nullptr, nullptr},
    {"http://127.1/", nullptr, "http://127.0.0.1/"},
    {"http://127.0.1/", nullptr, "http://127.0.0.1/"},
    {"http://1.65536/", nullptr, "http://1.1.0.0/"},
    {"http://1.16777215/", nullptr, "http://1.255.255.255/"},
    {"http://1.16777216/", nullptr, nullptr},
    {"http://1.65535/", nullptr, "http://1.0.255.255/"},
    {"http://1.2.16777215/", nullptr, nullptr},
    {"http://1.2.65535/", nullptr, "http://1.2.255.255/"},
    {"http://256.0.0.1/", nullptr, nullptr},
    {"http://0/", nullptr, "http://0.0.0.0/"},
    {"http://0x/", nullptr, "http://0.0.0.0/"},
    {"http://00/", nullptr, "http://0.0.0.0/"},
    {"http://08/", nullptr, nullptr},
    {"http://1.2.3.08/", nullptr, nullptr},
    {"http://1.2.3.09.com/", nullptr, "http://1.2.3.09.com/"},
    {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
    {"http://1.2.3.4../", nullptr, "http://1.2.3.4../"},
    {"http://1..2/", nullptr, nullptr},
    {"http://.1/", nullptr, nullptr},
    {"http://foo.0x/", nullptr, nullptr},
    {"http://foo.09/", nullptr, nullptr},
    {"http://foo.0x4/", nullptr, nullptr},
    {"http://foo.0xg/", nullptr, "http://foo.0xg/"},
    {"http://09.com/", nullptr, "http://09.com/"},
    {"http://%30%78%37%66.1/", nullptr, "http://127.0.0.1/"},
    {"http://０Ｘｃ０．０２５０．０１/", nullptr, "http://192.168.0.1/"},
    {"http://1.2.3.4:8080/", nullptr, "http://1.2.3.4:8080/"},
    {"sc://1.2.3.4.5/", nullptr, "sc://1.2.3.4.5/"},  // opaque hosts are never IPv4
    {"sc://0x7f.1/", nullptr, "sc://0x7f.1/"},
    {"file://0x7f.1/x", nullptr, "file://127.0.0.1/x"},
};
// clang-format on

// clang-format off
const Case ipv6[] = {
    {"http://[::1.2.3.4]", nullptr, "http://[::102:304]/"},
    {"http://[::1]/", nullptr, "http://[::1]/"},
    {"http://[::]/", nullptr, "http://[::]/"},
    {"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/"},
    {"http://[1:0::]/", nullptr, "http://[1::]/"},
    {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
    {"http://[1:0:0:2:0:0:3:4]/", nullptr, "http://[1::2:0:0:3:4]/"},  // first of equal runs
    {"http://[1:2:3:4:5:6:7:0]/", nullptr, "http://[1:2:3:4:5:6:7:0]/"},  // a single zero stays
    {"http://[0:1:0:1:0:1:0:1]/", nullptr, "http://[0:1:0:1:0:1:0:1]/"},
    {"http://[2001:DB8::A]/", nullptr, "http://[2001:db8::a]/"},
    {"http://[0001:0002::]/", nullptr, "http://[1:2::]/"},
    {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/"},
    {"http://[1:2:3:4:5:6:1.2.3.4]/", nullptr, "http://[1:2:3:4:5:6:102:304]/"},
    {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, nullptr},
    {"http://[::1.2.3.]/", nullptr, nullptr},
    {"http://[::1.2.3.4.]/", nullptr, nullptr},
    {"http://[::1.2..3]/", nullptr, nullptr},
    {"http://[::01.2.3.4]/", nullptr, nullptr},
    {"http://[::256.2.3.4]/", nullptr, nullptr},
    {"http://[::1.2.3]/", nullptr, nullptr},
    {"http://[::.1.2.3]/", nullptr, nullptr},
    {"http://[1:2:3:4:5:6:7:8]/", nullptr, "http://[1:2:3:4:5:6:7:8]/"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
    {"http://[1:2:3:4:5:6:7]/", nullptr, nullptr},
    {"http://[1::2::3]/", nullptr, nullptr},
    {"http://[:1]/", nullptr, nullptr},
    {"http://[1:]/", nullptr, nullptr},
    {"http://[::1:]/", nullptr, nullptr},
    {"http://[12345::]/", nullptr, nullptr},
    {"http://[g::]/", nullptr, nullptr},
    {"http://[::1%25eth0]/", nullptr, nullptr},
    {"http://[::1/", nullptr, nullptr},
    {"http://[]/", nullptr, nullptr},
    {"http://[::1]x/", nullptr, nullptr},
    {"http://[::1]:80/", nullptr, "http://[::1]/"},
    {"http://[::1]:8080/", nullptr, "http://[::1]:8080/"},
    {"http://[1:2:3:4:5:6:7::]/", nullptr, "http://[1:2:3:4:5:6:7:0]/"},
    {"http://[::2:3:4:5:6:7:8]/", nullptr, "http://[0:2:3:4:5:6:7:8]/"},
};
// clang-format on

// clang-format off
const Case authority[] = {
    {"http://a:b@c:80/", nullptr, "http://a:b@c/"},
    {"http://a:b@c:81/", nullptr, "http://a:b@c:81/"},
    {"http://@c/", nullptr, "http://c/"},
    {"http://:@c/", nullptr, "http://c/"},
    {"http://a:@c/", nullptr, "http://a@c/"},
    {"http://:b@c/", nullptr, "http://:b@c/"},
    {"http://a@b@c/", nullptr, "http://a%40b@c/"},
    {"http://a:b:c@d/", nullptr, "http://a:b%3Ac@d/"},
    {"http://a b:c\"d@e/", nullptr, "http://a%20b:c%22d@e/"},
    {"http://ä:ö@e/", nullptr, "http://%C3%A4:%C3%B6@e/"},
    {"http://%41:%zz@e/", nullptr, "http://%41:%zz@e/"},
    {"http://a;=[]^|@e/", nullptr, "http://a%3B%3D%5B%5D%5E%7C@e/"},
    {"http://e:65535/", nullptr, "http://e:65535/"},
    {"http://e:65536/", nullptr, nullptr},
    {"http://e:0080/", nullptr, "http://e/"},
    {"http://e:000000000000000000081/", nullptr, "http://e:81/"},
    {"http://e:/", nullptr, "http://e/"},
    {"http://e:0/", nullptr, "http://e:0/"},
    {"http://e:1a/", nullptr, nullptr},
    {"http://e:-1/", nullptr, nullptr},
    {"http://e: 1/", nullptr, nullptr},
    {"https://e:443/", nullptr, "https://e/"},
    {"https://e:80/", nullptr, "https://e:80/"},
    {"ws://e:80/", nullptr, "ws://e/"},
    {"wss://e:443/", nullptr, "wss://e/"},
    {"ftp://e:21/", nullptr, "ftp://e/"},
    {"sc://e:80/", nullptr, "sc://e:80/"},
    {"sc://e:/", nullptr, "sc://e/"},
    {"sc://a:b@e/", nullptr, "sc://a:b@e/"},
    {"http:/\\/\\e/", nullptr, "http://e/"},
    {"http:e/", nullptr, "http://e/"},
    {"http:\\\\e\\a\\b", nullptr, "http://e/a/b"},
    {"sc:\\\\e\\a", nullptr, "sc:\\\\e\\a"},
    {"sc://e\\a/", nullptr, nullptr},
};
// clang-format on

// clang-format off
const Case paths[] = {
    {"http://example.com/foo/%2e%2e/bar", nullptr, "http://example.com/bar"},
    {"http://e/a/./b/../c", nullptr, "http://e/a/c"},
    {"http://e/a/%2E/b/%2e%2E/c", nullptr, "http://e/a/c"},
    {"http://e/a/.%2e/b", nullptr, "http://e/b"},
    {"http://e/a/%2e./b", nullptr, "http://e/b"},
    {"http://e/a/..", nullptr, "http://e/"},
    {"http://e/a/.", nullptr, "http://e/a/"},
    {"http://e/a/b/..", nullptr, "http://e/a/"},
    {"http://e/..", nullptr, "http://e/"},
    {"http://e/../..//a", nullptr, "http://e//a"},
    {"http://e/a/..?q", nullptr, "http://e/?q"},
    {"http://e/a/.#f", nullptr, "http://e/a/#f"},
    {"http://e/a\\..\\b", nullptr, "http://e/b"},
    {"http://e/.a/..b/...", nullptr, "http://e/.a/..b/..."},
    {"http://e/%2f../x", nullptr, "http://e/%2f../x"},
    {"http://e/a/.0/b/../c", nullptr, "http://e/a/.0/c"},
    {"http://e", nullptr, "http://e/"},
    {"http://e/ \"<>`{}^|", nullptr, "http://e/%20%22%3C%3E%60%7B%7D%5E|"},
    {"http://e/\x7f\x01x", nullptr, "http://e/%7F%01x"},
    {"http://e/é", nullptr, "http://e/%C3%A9"},
    {"http://e/%zz%", nullptr, "http://e/%zz%"},
    {"http://e/a?b", nullptr, "http://e/a?b"},
    {"sc://e/a\\b", nullptr, "sc://e/a\\b"},
    {"sc://e/a/..", nullptr, "sc://e/"},
    {"sc://e/..", nullptr, "sc://e/"},
    {"sc://e", nullptr, "sc://e"},
    {"sc://e?q", nullptr, "sc://e?q"},
    {"sc://e#f", nullptr, "sc://e#f"},
    {"sc:/a/b", nullptr, "sc:/a/b"},
    {"sc:/", nullptr, "sc:/"},
    {"sc:/..", nullptr, "sc:/"},
    {"non-description:/.//p", nullptr, "non-description:/.//p"},
    {"non-description:/..//p", nullptr, "non-description:/.//p"},
    {"non-description:/a/..//p", nullptr, "non-description:/.//p"},
    {"non-description:/.//", nullptr, "non-description:/.//"},
    {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
    {"sc://h/.//p", nullptr, "sc://h//p"},
    {"//p", "non-description:/a", "non-description://p"},
    {"/.//p", "non-description:/a", "non-description:/.//p"},
    {"/..//p", "sc:/a", "sc:/.//p"},
};
// clang-format on

// clang-format off
const Case opaque[] = {
    {"sc:abc", nullptr, "sc:abc"},
    {"sc:", nullptr, "sc:"},
    {"sc:a b", nullptr, "sc:a b"},
    {"sc:a ?x", nullptr, "sc:a%20?x"},
    {"sc:a  ?x", nullptr, "sc:a %20?x"},
    {"sc:a #x", nullptr, "sc:a%20#x"},
    {"data:text/plain,a b ", nullptr, "data:text/plain,a b"},
    {"sc:a\"<>`{}^|\\", nullptr, "sc:a\"<>`{}^|\\"},
    {"sc:a\x01\x7fé", nullptr, "sc:a%01%7F%C3%A9"},
    {"sc:a/../b", nullptr, "sc:a/../b"},
    {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
    {"mailto:a@b.c", nullptr, "mailto:a@b.c"},
    {"sc:?", nullptr, "sc:?"},
    {"sc:#", nullptr, "sc:#"},
    {"#x", "sc:abc?q#f", "sc:abc?q#x"},
    {"#", "sc:abc", "sc:abc#"},
    {"x", "sc:abc", nullptr},
    {"?x", "sc:abc", nullptr},
    {"", "sc:abc", nullptr},
    {"a:b#c", "sc:abc", "a:b#c"},
    {"x", "about:blank", nullptr},
    {"#x", "data:a %20?q", "data:a %20?q#x"},
};
// clang-format on

// clang-format off
const Case relative[] = {
    {"", "http://e/a/b?q#f", "http://e/a/b?q"},
    {"", "http://e/a/b?#f", "http://e/a/b?"},
    {"#y", "http://e/a/b?", "http://e/a/b?#y"},
    {"?y", "http://e/a/b?q#f", "http://e/a/b?y"},
    {"#y", "http://e/a/b?q#f", "http://e/a/b?q#y"},
    {"c", "http://e/a/b", "http://e/a/c"},
    {"../c", "http://e/a/b/d", "http://e/a/c"},
    {"../../../c", "http://e/a/b", "http://e/c"},
    {"./", "http://e/a/b", "http://e/a/"},
    {".", "http://e/a/b", "http://e/a/"},
    {"..", "http://e/a/b", "http://e/"},
    {"/c", "http://u:p@e:81/a/b", "http://u:p@e:81/c"},
    {"\\c", "http://e/a/b", "http://e/c"},
    {"//h/c", "http://e/a/b", "http://h/c"},
    {"\\\\h\\c", "http://e/a/b", "http://h/c"},
    {"///h/c", "http://e/a/b", "http://h/c"},
    {"http:c", "http://e/a/b", "http://e/a/c"},
    {"http:/c", "http://e/a/b", "http://e/c"},
    {"http://h", "http://e/a/b", "http://h/"},
    {"https:c", "http://e/a/b", "https://c/"},
    {"c", "sc://h/a/b", "sc://h/a/c"},
    {"c", "sc:/a/b", "sc:/a/c"},
    {"\\c", "sc://h/a/b", "sc://h/a/\\c"},
    {"//x", "sc://h/a", "sc://x"},
    {"sc:c", "sc://h/a/b", "sc:c"},
    {"c", "sc:/.//x/y", "sc:/.//x/c"},
    {"  \t http://e/\n a\r ", nullptr, "http://e/%20a"},
    {"\x01http://e/\x1f ", nullptr, "http://e/"},
    {"http://e\t/\na", nullptr, "http://e/a"},
    {"h\ttt\np://e/", nullptr, "http://e/"},
    {"x", nullptr, nullptr},
    {"", nullptr, nullptr},
    {"1http://e/", nullptr, nullptr},
    {"a+b-c.d:x", nullptr, "a+b-c.d:x"},
    {"A+B:X", nullptr, "a+b:X"},
};
// clang-format on

// clang-format off
const Case file_urls[] = {
    {"file:///C|/x", nullptr, "file:///C:/x"},
    {"file:///C:/x", nullptr, "file:///C:/x"},
    {"file:C|/x", nullptr, "file:///C:/x"},
    {"file:/C|/x", nullptr, "file:///C:/x"},
    {"file://C|/x", nullptr, "file:///C:/x"},
    {"file://C:", nullptr, "file:///C:"},
    {"file://c|", nullptr, "file:///c:"},
    {"file:c:\\a\\..\\..", nullptr, "file:///c:/"},
    {"file:///C:/../..", nullptr, "file:///C:/"},
    {"file:///C:/a/../../b", nullptr, "file:///C:/b"},
    {"file:///C:+/a/../../c", nullptr, "file:///c"},
    {"file:///a:b/../c", nullptr, "file:///c"},
    {"file:///C|", nullptr, "file:///C:"},
    {"file:///x/C|/y", nullptr, "file:///x/C|/y"},
    {"file://host/C:/x", nullptr, "file://host/C:/x"},
    {"file://host/C|/x", nullptr, "file://host/C:/x"},
    {"file://example.net/C:/", nullptr, "file://example.net/C:/"},
    {"file://1.2.3.4/C:/", nullptr, "file://1.2.3.4/C:/"},
    {"file://[1::8]/C:/", nullptr, "file://[1::8]/C:/"},
    {"file:", nullptr, "file:///"},
    {"file:/", nullptr, "file:///"},
    {"file://", nullptr, "file:///"},
    {"file:///", nullptr, "file:///"},
    {"file:////x", nullptr, "file:////x"},
    {"file:x", nullptr, "file:///x"},
    {"file:?q", nullptr, "file:///?q"},
    {"file:#f", nullptr, "file:///#f"},
    {"file://localhost/x", nullptr, "file:///x"},
    {"file://LOCALHOST/x", nullptr, "file:///x"},
    {"file://localhost./x", nullptr, "file://localhost./x"},
    {"file://HOST/x", nullptr, "file://host/x"},
    {"file://user@host/", nullptr, nullptr},
    {"file://host:80/", nullptr, nullptr},
    {"file://%41/x", nullptr, "file://a/x"},
    {"file:\\\\server\\share\\x", nullptr, "file://server/share/x"},
    {"file://[::1]/x", nullptr, "file://[::1]/x"},
    {"FILE:///x", nullptr, "file:///x"},
    {"x", "file:///a/b", "file:///a/x"},
    {"", "file:///a/b?q#f", "file:///a/b?q"},
    {"?y", "file:///a/b?q", "file:///a/b?y"},
    {"#y", "file:///a/b?q", "file:///a/b?q#y"},
    {"..", "file:///C:/a", "file:///C:/"},
    {"../..", "file:///C:/a/b", "file:///C:/"},
    {"/x", "file:///C:/a", "file:///C:/x"},
    {"\\x", "file:///C:/a", "file:///C:/x"},
    {"/", "file:///C:/a", "file:///C:/"},
    {"/D:/x", "file:///C:/a", "file:///D:/x"},
    {"D|", "file:///C:/a", "file:///D:"},
    {"D|/x", "file:///C:/a", "file:///D:/x"},
    {"D:x", "file:///C:/a", "d:x"},
    {"D|x", "file:///C:/a", "file:///C:/D|x"},
    {"//h/x", "file:///C:/a", "file://h/x"},
    {"///x", "file:///C:/a", "file:///x"},
    {"/x", "file://host/a", "file://host/x"},
    {"x", "file://host/a", "file://host/x"},
    {"/x", "file:///C:x/a", "file:///x"},
    {"file:x", "file:///C:/a/b", "file:///C:/a/x"},
    {"file:/x", "file:///C:/a", "file:///C:/x"},
    {"file:", "file:///a?q#f", "file:///a?q"},
    {"file:..", "file:///a/b/c", "file:///a/"},
    {"x", "file:///C:", "file:///C:/x"},
    {"http://e/", "file:///a", "http://e/"},
};
// clang-format on

// clang-format off
const Case encoding[] = {
    {"http://e/?\"<>`{}^|'#", nullptr, "http://e/?%22%3C%3E`{}^|%27#"},
    {"sc://e/?'", nullptr, "sc://e/?'"},
    {"http://e/? #", nullptr, "http://e/?%20#"},
    {"http://e/#\"<>` {}#%", nullptr, "http://e/#%22%3C%3E%60%20{}#%"},
    {"http://e/?é#é", nullptr, "http://e/?%C3%A9#%C3%A9"},
    {"http://e/\xF0\x9F\x98\x80", nullptr, "http://e/%F0%9F%98%80"},
    {"http://e/\xFF", nullptr, "http://e/%EF%BF%BD"},             // invalid UTF-8 is U+FFFD
    {"http://e/\xC3", nullptr, "http://e/%EF%BF%BD"},
    {"http://e/\xE2\x82", nullptr, "http://e/%EF%BF%BD"},          // one maximal subpart
    {"http://e/\xED\xA0\x80", nullptr, "http://e/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // no surrogates
    {"http://e/\xC3\t\xA9", nullptr, "http://e/%EF%BF%BD%EF%BF%BD"},  // decode, then drop tabs
};
// clang-format on

TEST(UrlTable, Hosts) {
    for (const auto& c : hosts) check(c);
}
TEST(UrlTable, Ipv4) {
    for (const auto& c : ipv4) check(c);
}
TEST(UrlTable, Ipv6) {
    for (const auto& c : ipv6) check(c);
}
TEST(UrlTable, Authority) {
    for (const auto& c : authority) check(c);
}
TEST(UrlTable, Paths) {
    for (const auto& c : paths) check(c);
}
TEST(UrlTable, OpaquePaths) {
    for (const auto& c : opaque) check(c);
}
TEST(UrlTable, RelativeAndPreprocessing) {
    for (const auto& c : relative) check(c);
}
TEST(UrlTable, FileUrls) {
    for (const auto& c : file_urls) check(c);
}
TEST(UrlTable, PercentEncodingAndUtf8) {
    for (const auto& c : encoding) check(c);
}

TEST(UrlTable, NulCodePoints) {
    using namespace std::string_view_literals;
    auto u = platform::url::parse("http://e/\0?\0#\0x"sv);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->href(), "http://e/%00?%00#%00x");
    EXPECT_FALSE(platform::url::parse("http://e\0/"sv));
    EXPECT_EQ(platform::url::parse("sc:\0x"sv)->href(), "sc:%00x");
    EXPECT_EQ(platform::url::parse("sc:x\0"sv)->href(), "sc:x");
    EXPECT_EQ(platform::url::parse("\0http://e/\0"sv)->href(),
              "http://e/");  // stripped as C0 controls
}

struct Getters {
    const char* input;
    const char* base;
    const char* origin;
    const char* protocol;
    const char* username;
    const char* password;
    const char* host;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
};

// clang-format off
const Getters getters[] = {
    {"https://u:p@h:8080/a/b?c=d#e", nullptr, "https://h:8080", "https:", "u", "p", "h:8080", "h", "8080", "/a/b", "?c=d", "#e"},
    {"http://h:80/?#", nullptr, "http://h", "http:", "", "", "h", "h", "", "/", "", ""},
    {"http://:p@h/", nullptr, "http://h", "http:", "", "p", "h", "h", "", "/", "", ""},
    {"ws://[::1]:81/x", nullptr, "ws://[::1]:81", "ws:", "", "", "[::1]:81", "[::1]", "81", "/x", "", ""},
    {"wss://h/", nullptr, "wss://h", "wss:", "", "", "h", "h", "", "/", "", ""},
    {"ftp://h:21/", nullptr, "ftp://h", "ftp:", "", "", "h", "h", "", "/", "", ""},
    {"file://host/C:/x?q#f", nullptr, "null", "file:", "", "", "host", "host", "", "/C:/x", "?q", "#f"},
    {"sc://u@h:1/p?q#f", nullptr, "null", "sc:", "u", "", "h:1", "h", "1", "/p", "?q", "#f"},
    {"sc:/.//p?q", nullptr, "null", "sc:", "", "", "", "", "", "//p", "?q", ""},
    {"sc:opaque", nullptr, "null", "sc:", "", "", "", "", "", "opaque", "", ""},
    {"sc://", nullptr, "null", "sc:", "", "", "", "", "", "", "", ""},
    {"blob:https://a.com:8443/uuid", nullptr, "https://a.com:8443", "blob:", "", "", "", "", "", "https://a.com:8443/uuid", "", ""},
    {"blob:http://a.com/x", nullptr, "http://a.com", "blob:", "", "", "", "", "", "http://a.com/x", "", ""},
    {"blob:ftp://a.com/x", nullptr, "null", "blob:", "", "", "", "", "", "ftp://a.com/x", "", ""},
    {"blob:file:///x", nullptr, "null", "blob:", "", "", "", "", "", "file:///x", "", ""},
    {"blob:blob:https://a.com/", nullptr, "null", "blob:", "", "", "", "", "", "blob:https://a.com/", "", ""},
    {"blob:not a url", nullptr, "null", "blob:", "", "", "", "", "", "not a url", "", ""},
    {"BLOB:https://a.com/", nullptr, "https://a.com", "blob:", "", "", "", "", "", "https://a.com/", "", ""},
    {"data:x", nullptr, "null", "data:", "", "", "", "", "", "x", "", ""},
    {"http://a@b@c:1/", nullptr, "http://c:1", "http:", "a%40b", "", "c:1", "c", "1", "/", "", ""},
};
// clang-format on

TEST(UrlTable, GettersAndOrigins) {
    for (const auto& g : getters) {
        auto u = platform::url::parse(g.input);
        ASSERT_TRUE(u) << g.input;
        EXPECT_EQ(u->origin(), g.origin) << g.input;
        EXPECT_EQ(u->protocol(), g.protocol) << g.input;
        EXPECT_EQ(u->username(), g.username) << g.input;
        EXPECT_EQ(u->password(), g.password) << g.input;
        EXPECT_EQ(u->host(), g.host) << g.input;
        EXPECT_EQ(u->hostname(), g.hostname) << g.input;
        EXPECT_EQ(u->port(), g.port) << g.input;
        EXPECT_EQ(u->pathname(), g.pathname) << g.input;
        EXPECT_EQ(u->search(), g.search) << g.input;
        EXPECT_EQ(u->hash(), g.hash) << g.input;
    }
}

TEST(UrlTable, DefaultConstructedUrlIsEmpty) {
    platform::url::Url u;
    EXPECT_EQ(u.href(), "");
    EXPECT_EQ(u.protocol(), "");
    EXPECT_EQ(u.host(), "");
    EXPECT_EQ(u.pathname(), "");
    EXPECT_EQ(u.origin(), "null");
}

TEST(UrlTable, OpaqueAndSpecialFlags) {
    EXPECT_TRUE(platform::url::parse("sc:x")->has_opaque_path());
    EXPECT_FALSE(platform::url::parse("sc:/x")->has_opaque_path());
    EXPECT_FALSE(platform::url::parse("sc:x")->is_special());
    EXPECT_TRUE(platform::url::parse("FILE:x")->is_special());
    EXPECT_TRUE(platform::url::parse("wss://h")->is_special());
}

struct Pair {
    const char* url;
    const char* key;
    const char* value;
    const char* href;
};

// clang-format off
const Pair pairs[] = {
    {"http://127.0.0.1:3000/", "window", "mac", "http://127.0.0.1:3000/?window=mac"},
    {"http://h/p?a=b", "window", "mac", "http://h/p?a=b&window=mac"},
    {"http://h/p?", "window", "mac", "http://h/p?window=mac"},
    {"http://h/p?a=b#frag", "window", "mac", "http://h/p?a=b&window=mac#frag"},
    {"http://h/p#frag", "window", "mac", "http://h/p?window=mac#frag"},
    {"http://h/p#", "k", "v", "http://h/p?k=v#"},
    {"http://h/", "a b", "c&d=e", "http://h/?a+b=c%26d%3De"},
    {"http://h/", "*-._", "~!'()+", "http://h/?*-._=%7E%21%27%28%29%2B"},
    {"http://h/", "é", "日", "http://h/?%C3%A9=%E6%97%A5"},
    {"sc:opaque", "k", "v", "sc:opaque?k=v"},
    {"sc:a b#f", "k", "", "sc:a b?k=#f"},
};
// clang-format on

TEST(UrlTable, WithQueryPair) {
    for (const auto& p : pairs) {
        auto u = platform::url::parse(p.url);
        ASSERT_TRUE(u) << p.url;
        auto w = platform::url::with_query_pair(*u, p.key, p.value);
        EXPECT_EQ(w.href(), p.href) << p.url;
        // The result reads back as itself, with the same origin.
        auto again = platform::url::parse(w.href());
        ASSERT_TRUE(again) << w.href();
        EXPECT_EQ(again->href(), w.href());
        EXPECT_EQ(w.origin(), u->origin());
        EXPECT_EQ(w.search(), again->search());
        EXPECT_EQ(w.hash(), again->hash());
        EXPECT_EQ(w.pathname(), again->pathname());
    }
}

TEST(UrlTable, EndsInANumber) {
    using platform::url::detail::ends_in_a_number;
    EXPECT_TRUE(ends_in_a_number("1.2.3"));
    EXPECT_TRUE(ends_in_a_number("a.1."));
    EXPECT_TRUE(ends_in_a_number("a.0x"));
    EXPECT_TRUE(ends_in_a_number("a.0xF"));
    EXPECT_TRUE(ends_in_a_number("a.09"));
    EXPECT_FALSE(ends_in_a_number("a.0xg"));
    EXPECT_FALSE(ends_in_a_number("a.1.."));
    EXPECT_FALSE(ends_in_a_number("."));
    EXPECT_FALSE(ends_in_a_number("1a"));
}

}  // namespace
