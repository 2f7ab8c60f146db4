// The question a certificate that failed verification asks: trust it for its
// server by its public key, choose the file of a private certificate
// authority, or go no further.
#pragma once

class QWidget;

namespace CalDAV {
class ECalDAVUntrustedCertificate;
}

// Shows the certificate with its fingerprints. True when the user trusted it
// or chose a CA file; the settings keep that choice for the next connection.
bool AskToTrust(QWidget* parent, const CalDAV::ECalDAVUntrustedCertificate& failure);
