#pragma once
// The signed parameter set of one Flickr call.
//
// Parameters are kept in ascending byte order of their UTF-8 names (a name occurs once; a later
// value replaces an earlier one). The signature api_sig is the MD5, in lower-case hex, of the
// shared secret followed by every name and its value in that order, with nothing between them,
// over the UTF-8 bytes. The output is either a query string (form 0: "name=value&..." with names
// and values as they are, then "api_sig=<sig>") or the leading parts of a multipart body (form 1:
// one part per parameter and one named api_sig, no closing delimiter; the caller adds the file part
// and the close).
#include "foundation/Multipart.h"

#include <QByteArray>
#include <QString>
#include <map>

class FlickrURLGenerate {
public:
    enum RequestType { QueryString = 0, MultipartParts = 1 };
    enum ResultType { NoResultType = 0, Json = 2 };

    // Puts method (when given), api_key, auth_token (when given) and, for the JSON result type,
    // format = "json" and nojsoncallback = "1" into the table.
    FlickrURLGenerate(const QString& method, const QString& apiKey, const QString& secret, const QString& token,
                      int requestType, int resultType);

    void setParameterName(const QString& name, const QString& value);
    QString secret() const { return m_secret; }
    void setSecret(const QString& s) { m_secret = s; }

    // The text that is signed, and its signature.
    QString signatureInput() const;
    QString signature() const;
    // The signed output of the form given at construction; a null string for any other form.
    QString getStringWithBoundary(const QString& boundary = QString()) const;
    // The parameters and api_sig as the fields of a multipart body in Flickr's framing (see
    // multipartFraming), in the same order as form 1 writes them.
    void addFieldsTo(fnd::MultipartBody& body) const;
    // Flickr's framing: "Content-disposition", "; filename=", the standard closing delimiter.
    static fnd::MultipartBody::Framing multipartFraming();

private:
    std::map<QByteArray, QByteArray> m_pMap; // UTF-8 name -> UTF-8 value
    QString m_secret;
    int m_requestType;
};
