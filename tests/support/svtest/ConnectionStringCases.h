#pragma once
// Connection strings and how each is masked wherever one is printed or stored: the one table
// the layers that print or store connection strings run (the FDO layer's masker itself,
// featuredb's messages, the city-data layer's data-source records). `masked` uses the
// placeholder "*****"; a layer with its own placeholder substitutes it.

namespace svtest {

struct ConnectionStringCase {
    const wchar_t* text;
    const wchar_t* masked;
    // A text that must not survive masking (the password or its tail); null when none.
    const wchar_t* secret;
};

inline const ConnectionStringCase* ConnectionStringCases(int& count) {
    static const ConnectionStringCase cases[] = {
        {L"File=a.sqlite", L"File=a.sqlite", nullptr},
        {L"Service=s;Username=u;Password=topsecret", L"Service=s;Username=u;Password=*****",
         L"topsecret"},
        {L"DSN=d;pwd=abc", L"DSN=d;pwd=*****", L"abc"},
        {L"Service=s;Passwd=hunter2;DataStore=d", L"Service=s;Passwd=*****;DataStore=d",
         L"hunter2"},
        {L"Service=s;PASS=hunter3", L"Service=s;PASS=*****", L"hunter3"},
        {L" Password = spaced out ;X=1", L" Password =*****;X=1", L"spaced out"},
        // A quoted password may hold ';'.
        {L"Username=u;Password=\"p;w\";Service=s", L"Username=u;Password=*****;Service=s", L"p;w"},
        {L"Password=\"p;w\"", L"Password=*****", L"p;w"},
        // Malformed texts: hidden from the first password key to the end.
        {L"PWD=\"unterminated", L"PWD=*****", L"unterminated"},
        {L"Name=\"open;Password=secret1;Tail=x", L"Name=\"open;Password=*****", L"secret1"},
        {L"Password=p;w\"", L"Password=*****", L"w\""},
        {L"Service=\"a\"b;Pwd=secret2", L"Service=\"a\"b;Pwd=*****", L"secret2"},
        {L"Name=\"open", L"Name=\"open", nullptr},
        // Keys that only end like a password key are no password keys.
        {L"ByPass=1;MyPassword=2", L"ByPass=1;MyPassword=2", nullptr},
    };
    count = static_cast<int>(sizeof cases / sizeof cases[0]);
    return cases;
}

} // namespace svtest
