/*
 * Sends one serialised SOAP message over HTTPS and sorts the answer by status: a 2xx body goes
 * back unparsed and unverified, and any other status ends in an EetServiceError.
 */
#include "eet/eet_transport.h"

#include "eet/soap_envelope.h"
#include "eet/xml_document.h"
#include "net/http_client.h"

namespace valmorka {

std::string postSoap(HttpClient& http, const std::string& url, std::string_view action,
                     const std::string& xml, const Timeouts& timeouts) {
    // The sale and the taxpayer's signature never travel in the clear.
    if (!url.starts_with("https://"))
        throw EetServiceError("Adresa služby EET musí začínat https:// (" + url + ").");
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = url;
    request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SOAPAction", "\"" + std::string(action) + "\""}};
    request.body = xml;
    request.timeouts = timeouts;
    request.maxResponseBytes = 1024 * 1024;
    request.maxRedirects = 0;
    HttpResponse response = http.perform(request);
    if (response.status >= 200 && response.status < 300) return std::move(response.body);
    if (response.status == 500) {
        // A body that is not acceptable XML, or that holds no fault, leaves the text empty and
        // falls through to the plain status message. A fault without a faultstring still counts,
        // because soapFaultText then returns "SOAP fault".
        XmlDocument doc = parseUntrustedXml(response.body);
        const std::string fault = doc ? soapFaultText(soapBody(doc.get())) : std::string();
        if (!fault.empty()) throw EetServiceError(fault);
    }
    throw EetServiceError("Služba EET vrátila chybu HTTP " + std::to_string(response.status) + ".");
}

} // namespace valmorka
