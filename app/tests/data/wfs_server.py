#!/usr/bin/env python3
"""A canned web feature service 1.1.0 for the connect tests.

Serves GetCapabilities, DescribeFeatureType and GetFeature for two feature types ("roads" with
two features, "empty" with none) on 127.0.0.1, on a free port that it prints as its first line.
Every request needs Basic authentication with the user and password given on the command line;
each request's path and headers are appended as one JSON line to the log file.

usage: wfs_server.py <user> <password> <log file>
"""
import base64
import json
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlparse

USER, PASSWORD, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
EXPECTED = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()

CAPABILITIES = """<?xml version="1.0" encoding="UTF-8"?>
<wfs:WFS_Capabilities version="1.1.0" xmlns:wfs="http://www.opengis.net/wfs"
  xmlns:ows="http://www.opengis.net/ows" xmlns:ogc="http://www.opengis.net/ogc"
  xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:t="http://example.org/t">
 <ows:ServiceIdentification><ows:Title>canned</ows:Title>
  <ows:ServiceType>WFS</ows:ServiceType><ows:ServiceTypeVersion>1.1.0</ows:ServiceTypeVersion>
 </ows:ServiceIdentification>
 <ows:OperationsMetadata>
  <ows:Operation name="GetCapabilities"><ows:DCP><ows:HTTP><ows:Get xlink:href="{base}"/></ows:HTTP></ows:DCP></ows:Operation>
  <ows:Operation name="DescribeFeatureType"><ows:DCP><ows:HTTP><ows:Get xlink:href="{base}"/></ows:HTTP></ows:DCP></ows:Operation>
  <ows:Operation name="GetFeature"><ows:DCP><ows:HTTP><ows:Get xlink:href="{base}"/></ows:HTTP></ows:DCP></ows:Operation>
 </ows:OperationsMetadata>
 <wfs:FeatureTypeList>
  <wfs:FeatureType><wfs:Name>t:roads</wfs:Name><wfs:Title>roads</wfs:Title>
   <wfs:DefaultSRS>urn:ogc:def:crs:EPSG::4326</wfs:DefaultSRS>
   <ows:WGS84BoundingBox><ows:LowerCorner>0 0</ows:LowerCorner><ows:UpperCorner>10 10</ows:UpperCorner></ows:WGS84BoundingBox>
  </wfs:FeatureType>
  <wfs:FeatureType><wfs:Name>t:empty</wfs:Name><wfs:Title>empty</wfs:Title>
   <wfs:DefaultSRS>urn:ogc:def:crs:EPSG::4326</wfs:DefaultSRS>
   <ows:WGS84BoundingBox><ows:LowerCorner>0 0</ows:LowerCorner><ows:UpperCorner>10 10</ows:UpperCorner></ows:WGS84BoundingBox>
  </wfs:FeatureType>
 </wfs:FeatureTypeList>
</wfs:WFS_Capabilities>
"""

SCHEMA = """<?xml version="1.0" encoding="UTF-8"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:gml="http://www.opengis.net/gml"
  xmlns:t="http://example.org/t" targetNamespace="http://example.org/t"
  elementFormDefault="qualified">
 <xsd:import namespace="http://www.opengis.net/gml"/>
 <xsd:complexType name="roadsType"><xsd:complexContent><xsd:extension base="gml:AbstractFeatureType"><xsd:sequence>
  <xsd:element name="name" type="xsd:string" minOccurs="0"/>
  <xsd:element name="geom" type="gml:PointPropertyType" minOccurs="0"/>
 </xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType>
 <xsd:element name="roads" type="t:roadsType" substitutionGroup="gml:_Feature"/>
 <xsd:complexType name="emptyType"><xsd:complexContent><xsd:extension base="gml:AbstractFeatureType"><xsd:sequence>
  <xsd:element name="name" type="xsd:string" minOccurs="0"/>
  <xsd:element name="geom" type="gml:PointPropertyType" minOccurs="0"/>
 </xsd:sequence></xsd:extension></xsd:complexContent></xsd:complexType>
 <xsd:element name="empty" type="t:emptyType" substitutionGroup="gml:_Feature"/>
</xsd:schema>
"""

FEATURES = {
    "t:roads": """<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml"
  xmlns:t="http://example.org/t" numberOfFeatures="2">
 <gml:featureMember><t:roads gml:id="roads.1"><t:name>a</t:name>
  <t:geom><gml:Point srsName="urn:ogc:def:crs:EPSG::4326"><gml:pos>1 2</gml:pos></gml:Point></t:geom></t:roads></gml:featureMember>
 <gml:featureMember><t:roads gml:id="roads.2"><t:name>b</t:name>
  <t:geom><gml:Point srsName="urn:ogc:def:crs:EPSG::4326"><gml:pos>3 4</gml:pos></gml:Point></t:geom></t:roads></gml:featureMember>
</wfs:FeatureCollection>
""",
    "t:empty": """<?xml version="1.0" encoding="UTF-8"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml"
  numberOfFeatures="0">
</wfs:FeatureCollection>
""",
}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, kind="text/xml"):
        data = body.encode()
        self.send_response(code)
        if code == 401:
            self.send_header("WWW-Authenticate", 'Basic realm="canned"')
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers)}) + "\n")
        if self.headers.get("Authorization") != EXPECTED:
            return self.reply(401, "authentication required", "text/plain")
        query = {k.lower(): v[0] for k, v in parse_qs(urlparse(self.path).query).items()}
        request = query.get("request", "").lower()
        base = f"http://127.0.0.1:{self.server.server_port}/wfs?"
        if request == "getcapabilities":
            return self.reply(200, CAPABILITIES.replace("{base}", base))
        if request == "describefeaturetype":
            return self.reply(200, SCHEMA)
        if request == "getfeature":
            name = query.get("typename", "")
            if query.get("resulttype", "").lower() == "hits":
                count = 2 if name == "t:roads" else 0
                return self.reply(200, f'<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" numberOfFeatures="{count}"/>')
            return self.reply(200, FEATURES.get(name, FEATURES["t:empty"]))
        return self.reply(400, "unknown request", "text/plain")


server = HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_port, flush=True)
server.serve_forever()
