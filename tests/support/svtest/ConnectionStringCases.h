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
        // GDAL's own data-source names, whole or as a key's value.
        {L"ODBC:alice/odbc_pw@dsn", L"ODBC:alice/*****@dsn", L"odbc_pw"},
        {L"PG:dbname=d user=alice password=pg_pw host=h",
         L"PG:dbname=d user=alice password=***** host=h", L"pg_pw"},
        {L"PG:dbname=d password='a b;c'", L"PG:dbname=d password='*****'", L"a b;c"},
        {L"MySQL:d,user=alice,password=my_pw,port=3306",
         L"MySQL:d,user=alice,password=*****,port=3306", L"my_pw"},
        {L"DataSource=\"PG:dbname=d password=pg_pw\";X=1",
         L"DataSource=\"PG:dbname=d password=*****\";X=1", L"pg_pw"},
        {L"DataSource=ODBC:alice/odbc_pw@dsn", L"DataSource=ODBC:alice/*****@dsn", L"odbc_pw"},
        {L"FeatureServer=https://me:web_pw@example.org/wfs",
         L"FeatureServer=https://me:*****@example.org/wfs", L"web_pw"},
        {L"http://u:url_pw@127.0.0.1:8080/wfs?service=WFS",
         L"http://u:*****@127.0.0.1:8080/wfs?service=WFS", L"url_pw"},
        // Paths into GDAL's virtual file systems, whole or as a key's value.
        {L"/vsicurl/http://alice:vsi_pw@127.0.0.1:1/a.shp",
         L"/vsicurl/http://alice:*****@127.0.0.1:1/a.shp", L"vsi_pw"},
        {L"DefaultFileLocation=/vsicurl/http://alice:vsi_pw@h/a.shp",
         L"DefaultFileLocation=/vsicurl/http://alice:*****@h/a.shp", L"vsi_pw"},
        {L"/vsizip/vsicurl/a.zip", L"/vsizip/vsicurl/a.zip", nullptr},
        // Names that only look like those forms keep every character.
        {L"File=C:/data/pass=1/a.shp", L"File=C:/data/pass=1/a.shp", nullptr},
        {L"PG:dbname=d host=/var/run@x", L"PG:dbname=d host=/var/run@x", nullptr},
        // Keys that only end like a password key are no password keys.
        {L"ByPass=1;MyPassword=2", L"ByPass=1;MyPassword=2", nullptr},
    };
    count = static_cast<int>(sizeof cases / sizeof cases[0]);
    return cases;
}

} // namespace svtest
