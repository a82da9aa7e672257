#pragma once
// ZORVLINE_EXTRA_CA_CERTS names a PEM file whose certificates TLS connections trust besides
// the system's (as NODE_EXTRA_CA_CERTS does for Node): a company's own certificate authority,
// or the throw-away one of a test server on 127.0.0.1. Read once at start-up.
namespace zorv {

// How many certificates were added (0 without the variable, or when the file cannot be read
// or holds none; that is logged).
int trustExtraCaCertificates();

} // namespace zorv
