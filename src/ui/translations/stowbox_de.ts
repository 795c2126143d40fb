<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ErrorText</name>
    <message>
        <source>A folder of that name exists already: choose another name.</source>
        <translation>Ein Ordner dieses Namens existiert schon: Wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>Check the server, port and SSL settings in Options.</source>
        <translation>Prüfen Sie Server, Port und SSL-Einstellungen unter Optionen.</translation>
    </message>
    <message>
        <source>It is no longer on the server: choose Refresh (F5) to see the folders as they are.</source>
        <translation>Er ist nicht mehr auf dem Server: Wählen Sie Aktualisieren (F5), um die Ordner so zu sehen, wie sie sind.</translation>
    </message>
    <message>
        <source>Username and password do not match.</source>
        <translation>Benutzername und Passwort passen nicht zusammen.</translation>
    </message>
    <message>
        <source>If using GMail, please be sure to enable IMAP in your GMail settings.</source>
        <translation>Bei GMail: Schalten Sie IMAP in den GMail-Einstellungen ein.</translation>
    </message>
    <message>
        <source>The server is not reachable: check that it is running, and its name and port in Options.</source>
        <translation>Der Server ist nicht erreichbar: Prüfen Sie, ob er läuft, und seinen Namen und Port unter Optionen.</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Stowbox</name>
    <message>
        <source>There&apos;s a new version of Stowbox Available, would you like to download it?</source>
        <translation>Eine neue Version von Stowbox ist verfügbar. Möchten Sie sie herunterladen?</translation>
    </message>
    <message>
        <source>Current version is up to date.</source>
        <translation>Die installierte Version ist aktuell.</translation>
    </message>
    <message>
        <source>Your files are encrypted with the pass phrase every installation of Stowbox shares, so anyone who has the program can read them.

Set a pass phrase of your own in Options &gt; Encryption. Keep it safe: files cannot be recovered without it.</source>
        <translation>Ihre Dateien sind mit der Passphrase verschlüsselt, die alle Installationen von Stowbox teilen: Jeder, der das Programm hat, kann sie lesen.

Legen Sie unter Optionen &gt; Verschlüsselung eine eigene Passphrase fest. Bewahren Sie sie gut auf: Ohne sie lassen sich die Dateien nicht wiederherstellen.</translation>
    </message>
    <message>
        <source>Moving files to destination folder...</source>
        <translation>Dateien werden in den Zielordner verschoben...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is stored in container format 1, which cannot show whether it was changed on the server; with ContainerFormat 2 such files are read only when you allow it (get --allow-format1, or the setting ReadFormat1 true). Nothing was written.</source>
        <translation>„%1“ ist im Containerformat 1 gespeichert, das nicht zeigen kann, ob die Datei auf dem Server verändert wurde; mit ContainerFormat 2 werden solche Dateien nur gelesen, wenn Sie es erlauben (get --allow-format1 oder die Einstellung ReadFormat1 true). Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>The folder %1 already exists on the server</source>
        <translation>Der Ordner %1 existiert schon auf dem Server</translation>
    </message>
    <message>
        <source>The folder %1 does not exist on the server</source>
        <translation>Der Ordner %1 existiert nicht auf dem Server</translation>
    </message>
    <message>
        <source>The folder %1 has folders inside it on the server</source>
        <translation>Der Ordner %1 enthält auf dem Server weitere Ordner</translation>
    </message>
    <message>
        <source>The server does not allow changing the folder %1</source>
        <translation>Der Server erlaubt nicht, den Ordner %1 zu ändern</translation>
    </message>
    <message>
        <source>message %1</source>
        <translation>Nachricht %1</translation>
    </message>
    <message>
        <source> (UID %1)</source>
        <translation> (UID %1)</translation>
    </message>
    <message>
        <source> of UID %1</source>
        <translation> von UID %1</translation>
    </message>
    <message>
        <source> of message %1</source>
        <translation> von Nachricht %1</translation>
    </message>
    <message>
        <source>The server %1 sent BODY[%2] of %3 when BODY[%4]%5 was asked for; the data was refused and the transfer stopped.</source>
        <translation>Der Server %1 hat BODY[%2] von %3 gesendet, obwohl BODY[%4]%5 angefordert war; die Daten wurden abgelehnt und die Übertragung angehalten.</translation>
    </message>
    <message>
        <source>The server %1 refused the connection: %2</source>
        <translation>Der Server %1 hat die Verbindung abgelehnt: %2</translation>
    </message>
    <message>
        <source>The IMAP server %1 refused the sign-in of &quot;%2&quot;%3: %4.</source>
        <translation>Der IMAP-Server %1 hat die Anmeldung von „%2“%3 abgelehnt: %4.</translation>
    </message>
    <message>
        <source>Not connected to the IMAP server %1.</source>
        <translation>Nicht mit dem IMAP-Server %1 verbunden.</translation>
    </message>
    <message>
        <source>The server %1 answered a search with a malformed ESEARCH set.</source>
        <translation>Der Server %1 hat eine Suche mit einer fehlerhaften ESEARCH-Menge beantwortet.</translation>
    </message>
    <message>
        <source>The server %1 answered a search with %2 messages in a mailbox of %3.</source>
        <translation>Der Server %1 hat eine Suche mit %2 Nachrichten in einem Postfach mit %3 beantwortet.</translation>
    </message>
    <message>
        <source>The server %1 sent more than %2 replies or %3 MiB in answer to one command; such answers are refused.</source>
        <translation>Der Server %1 hat auf einen Befehl mehr als %2 Antworten oder %3 MiB gesendet; solche Antworten werden abgelehnt.</translation>
    </message>
    <message>
        <source>The IMAP server %1 does not offer sign-in with OAuth 2.0 (OAUTHBEARER or XOAUTH2); use a password for this account.</source>
        <translation>Der IMAP-Server %1 bietet keine Anmeldung mit OAuth 2.0 an (OAUTHBEARER oder XOAUTH2); verwenden Sie für dieses Konto ein Passwort.</translation>
    </message>
    <message>
        <source>Unable to execute command, wrong connection state;Current connection state: %1.</source>
        <translation>Befehl kann nicht ausgeführt werden, falscher Verbindungszustand; aktueller Verbindungszustand: %1.</translation>
    </message>
    <message>
        <source>Server has gracefully disconnected you, possibly because the connection was idle for too long.</source>
        <translation>Der Server hat die Verbindung ordnungsgemäß beendet, vielleicht weil sie zu lange untätig war.</translation>
    </message>
    <message>
        <source>A message of %1 bytes for APPEND delivered only %2.</source>
        <translation>Eine Nachricht von %1 Bytes für APPEND hat nur %2 geliefert.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>The server %1 sent a reply item of %2 bytes; replies of more than %3 are refused where the command did not ask for more.</source>
        <translation>Der Server %1 hat ein Antwortelement von %2 Bytes gesendet; Antworten von mehr als %3 werden abgelehnt, wo der Befehl nicht mehr angefordert hat.</translation>
    </message>
    <message>
        <source>The server %1 sent a reply item of %2 bytes; replies of more than %3 are refused.</source>
        <translation>Der Server %1 hat ein Antwortelement von %2 Bytes gesendet; Antworten von mehr als %3 werden abgelehnt.</translation>
    </message>
    <message>
        <source>The server sent a reply that would take more than %1 bytes of memory to hold; such replies are refused: %2</source>
        <translation>Der Server hat eine Antwort gesendet, die mehr als %1 Bytes Speicher bräuchte; solche Antworten werden abgelehnt: %2</translation>
    </message>
    <message>
        <source>The server sent a reply that breaks the IMAP grammar (%1): %2</source>
        <translation>Der Server hat eine Antwort gesendet, die gegen die IMAP-Grammatik verstößt (%1): %2</translation>
    </message>
    <message>
        <source>Reading &quot;%1&quot; failed: %2</source>
        <translation>Lesen von „%1“ fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has no valid size</source>
        <translation>„%1“ hat keine gültige Größe</translation>
    </message>
    <message>
        <source>The user name contains a control character and cannot be written into a mail header</source>
        <translation>Der Benutzername enthält ein Steuerzeichen und kann nicht in einen Mail-Header geschrieben werden</translation>
    </message>
    <message>
        <source>The MIME boundary &quot;%1&quot; is not usable</source>
        <translation>Die MIME-Grenze „%1“ ist nicht verwendbar</translation>
    </message>
    <message>
        <source>&quot;%1&quot; ended after %2 of %3 bytes; it changed while being stored</source>
        <translation>„%1“ endete nach %2 von %3 Bytes; die Datei hat sich beim Speichern verändert</translation>
    </message>
    <message>
        <source>&quot;%1&quot; grew beyond %2 bytes; it changed while being stored</source>
        <translation>„%1“ ist über %2 Bytes hinaus gewachsen; die Datei hat sich beim Speichern verändert</translation>
    </message>
    <message>
        <source>Writing the stored-file message failed: %1</source>
        <translation>Schreiben der Nachricht der gespeicherten Datei fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The server %1 sent only %2 bytes of answer in %3 seconds; after the first %4 seconds an answer must arrive at %5 bytes per second or more on average (replies that were not asked for do not count), so the exchange was given up.</source>
        <translation>Der Server %1 hat in %3 Sekunden nur %2 Bytes Antwort gesendet; nach den ersten %4 Sekunden muss eine Antwort im Durchschnitt mit mindestens %5 Bytes pro Sekunde eintreffen (nicht angeforderte Antworten zählen nicht), daher wurde der Austausch aufgegeben.</translation>
    </message>
    <message>
        <source>no answer within %1 seconds</source>
        <translation>keine Antwort innerhalb von %1 Sekunden</translation>
    </message>
    <message>
        <source>Could not connect to %1: %2.</source>
        <translation>Verbindung mit %1 nicht möglich: %2.</translation>
    </message>
    <message>
        <source>Could not connect to %1: TLS is not available on this system.</source>
        <translation>Verbindung mit %1 nicht möglich: TLS ist auf diesem System nicht verfügbar.</translation>
    </message>
    <message>
        <source>The CA file &quot;%1&quot; (CaFile setting) could not be read or holds no PEM certificate.</source>
        <translation>Die CA-Datei „%1“ (Einstellung CaFile) konnte nicht gelesen werden oder enthält kein PEM-Zertifikat.</translation>
    </message>
    <message>
        <source>The certificate of %1 is not trusted: %2. The CaFile setting adds a CA certificate to trust.</source>
        <translation>Dem Zertifikat von %1 wird nicht vertraut: %2. Mit der Einstellung CaFile fügen Sie ein vertrauenswürdiges CA-Zertifikat hinzu.</translation>
    </message>
    <message>
        <source>TLS negotiation with %1 did not finish within %2 seconds.</source>
        <translation>Die TLS-Aushandlung mit %1 wurde nicht innerhalb von %2 Sekunden abgeschlossen.</translation>
    </message>
    <message>
        <source>TLS negotiation with %1 failed: %2.</source>
        <translation>Die TLS-Aushandlung mit %1 ist fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <source>The server %1 did not answer within %2 seconds while reading.</source>
        <translation>Der Server %1 hat beim Lesen nicht innerhalb von %2 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>The server %1 did not answer within %2 seconds while sending.</source>
        <translation>Der Server %1 hat beim Senden nicht innerhalb von %2 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>The server %1 closed the connection while reading.</source>
        <translation>Der Server %1 hat die Verbindung beim Lesen geschlossen.</translation>
    </message>
    <message>
        <source>The server %1 closed the connection while sending.</source>
        <translation>Der Server %1 hat die Verbindung beim Senden geschlossen.</translation>
    </message>
    <message>
        <source>The connection to %1 failed while reading: %2.</source>
        <translation>Die Verbindung mit %1 ist beim Lesen fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <source>The connection to %1 failed while sending: %2.</source>
        <translation>Die Verbindung mit %1 ist beim Senden fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <source>The connection to %1 is closed.</source>
        <translation>Die Verbindung mit %1 ist geschlossen.</translation>
    </message>
    <message>
        <source>The server %1 did not answer within %2 seconds.</source>
        <translation>Der Server %1 hat nicht innerhalb von %2 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>the sign-in has expired or was revoked: sign in again</source>
        <translation>die Anmeldung ist abgelaufen oder wurde widerrufen: Melden Sie sich erneut an</translation>
    </message>
    <message>
        <source>The SMTP server %1 refused %2: %3</source>
        <translation>Der SMTP-Server %1 hat %2 abgelehnt: %3</translation>
    </message>
    <message>
        <source>No connection to an SMTP server is open.</source>
        <translation>Es ist keine Verbindung mit einem SMTP-Server offen.</translation>
    </message>
    <message>
        <source>The connection to the SMTP server %1 is not open.</source>
        <translation>Die Verbindung mit dem SMTP-Server %1 ist nicht offen.</translation>
    </message>
    <message>
        <source>the connection</source>
        <translation>die Verbindung</translation>
    </message>
    <message>
        <source>the greeting HELO %1</source>
        <translation>die Begrüßung HELO %1</translation>
    </message>
    <message>
        <source>The SMTP server %1 does not offer STARTTLS, so the connection cannot be encrypted; no login or message was sent. Check the SMTP server and port settings (the submission port 587 offers STARTTLS).</source>
        <translation>Der SMTP-Server %1 bietet kein STARTTLS an, daher kann die Verbindung nicht verschlüsselt werden; es wurden weder Anmeldung noch Nachricht gesendet. Prüfen Sie die Einstellungen für SMTP-Server und Port (der Submission-Port 587 bietet STARTTLS an).</translation>
    </message>
    <message>
        <source>The SMTP server %1 sent unexpected data before the TLS handshake; the connection was closed.</source>
        <translation>Der SMTP-Server %1 hat vor dem TLS-Handshake unerwartete Daten gesendet; die Verbindung wurde geschlossen.</translation>
    </message>
    <message>
        <source>the login of &quot;%1&quot;</source>
        <translation>die Anmeldung von „%1“</translation>
    </message>
    <message>
        <source>The SMTP server %1 refused %2 (check the SMTP user name and password): %3</source>
        <translation>Der SMTP-Server %1 hat %2 abgelehnt (prüfen Sie SMTP-Benutzername und Passwort): %3</translation>
    </message>
    <message>
        <source>The SMTP server %1 does not offer sign-in with OAuth 2.0 (OAUTHBEARER or XOAUTH2); use a password for this account.</source>
        <translation>Der SMTP-Server %1 bietet keine Anmeldung mit OAuth 2.0 an (OAUTHBEARER oder XOAUTH2); verwenden Sie für dieses Konto ein Passwort.</translation>
    </message>
    <message>
        <source>The SMTP server %1 refused the sign-in of &quot;%2&quot;%3: %4.</source>
        <translation>Der SMTP-Server %1 hat die Anmeldung von „%2“%3 abgelehnt: %4.</translation>
    </message>
    <message>
        <source>The address &quot;%1&quot; cannot be used to send mail: it is empty or holds spaces, line breaks, &quot;&lt;&quot; or &quot;&gt;&quot;.</source>
        <translation>Mit der Adresse „%1“ kann keine Mail gesendet werden: Sie ist leer oder enthält Leerzeichen, Zeilenumbrüche, „&lt;“ oder „&gt;“.</translation>
    </message>
    <message>
        <source>the sender &lt;%1&gt;</source>
        <translation>den Absender &lt;%1&gt;</translation>
    </message>
    <message>
        <source>the recipient &lt;%1&gt;</source>
        <translation>den Empfänger &lt;%1&gt;</translation>
    </message>
    <message>
        <source>the message data (DATA)</source>
        <translation>die Nachrichtendaten (DATA)</translation>
    </message>
    <message>
        <source>the message</source>
        <translation>die Nachricht</translation>
    </message>
    <message>
        <source>The SMTP server %1 sent a line that is not an SMTP reply: &quot;%2&quot;.</source>
        <translation>Der SMTP-Server %1 hat eine Zeile gesendet, die keine SMTP-Antwort ist: „%2“.</translation>
    </message>
    <message>
        <source>The SMTP server %1 sent a reply of more than %2 lines or %3 KiB; such replies are refused.</source>
        <translation>Der SMTP-Server %1 hat eine Antwort von mehr als %2 Zeilen oder %3 KiB gesendet; solche Antworten werden abgelehnt.</translation>
    </message>
    <message>
        <source>The stored name &quot;%1&quot; cannot be used as a file name.</source>
        <translation>Der gespeicherte Name „%1“ kann nicht als Dateiname verwendet werden.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; changed while being stored</source>
        <translation>„%1“ hat sich beim Speichern verändert</translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: %2</source>
        <translation>Kann „%1“ nicht lesen: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; became shorter while being stored; upload it again.</source>
        <translation>„%1“ ist beim Speichern kürzer geworden; laden Sie die Datei erneut hoch.</translation>
    </message>
    <message>
        <source>The IMAP server refused to store %1 in &quot;%2&quot;: %3</source>
        <translation>Der IMAP-Server hat abgelehnt, %1 in „%2“ zu speichern: %3</translation>
    </message>
    <message>
        <source>The upload of &quot;%1&quot; was cancelled before it was stored.</source>
        <translation>Das Hochladen von „%1“ wurde abgebrochen, bevor die Datei gespeichert war.</translation>
    </message>
    <message>
        <source>The upload was cancelled; no file was stored.</source>
        <translation>Das Hochladen wurde abgebrochen; es wurde keine Datei gespeichert.</translation>
    </message>
    <message>
        <source>Only some of its chunks were stored; delete the incomplete file and upload it again.</source>
        <translation>Nur einige ihrer Teile wurden gespeichert; löschen Sie die unvollständige Datei und laden Sie sie erneut hoch.</translation>
    </message>
    <message>
        <source>%1: only some of its chunks were stored; delete the incomplete file and upload it again</source>
        <translation>%1: Nur einige ihrer Teile wurden gespeichert; löschen Sie die unvollständige Datei und laden Sie sie erneut hoch</translation>
    </message>
    <message>
        <source>%1: not stored</source>
        <translation>%1: nicht gespeichert</translation>
    </message>
    <message>
        <source>The message size limit of %1 bytes leaves no room for a file&apos;s data; raise MaxMessageSize or set it to 0.</source>
        <translation>Die Nachrichtengrößengrenze von %1 Bytes lässt keinen Platz für die Daten einer Datei; erhöhen Sie MaxMessageSize oder setzen Sie es auf 0.</translation>
    </message>
    <message>
        <source>A file of %1 bytes would need %2 messages under the message size limit of %3 bytes; raise MaxMessageSize.</source>
        <translation>Eine Datei von %1 Bytes bräuchte bei der Nachrichtengrößengrenze von %3 Bytes %2 Nachrichten; erhöhen Sie MaxMessageSize.</translation>
    </message>
    <message>
        <source>No way to split a file of %1 bytes into messages of %2 bytes was found.</source>
        <translation>Es wurde keine Möglichkeit gefunden, eine Datei von %1 Bytes in Nachrichten von %2 Bytes aufzuteilen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is incomplete: %2 of its %3 chunks are missing on the server, so it cannot be downloaded. Delete it and upload the file again.</source>
        <translation>„%1“ ist unvollständig: %2 von %3 Teilen fehlen auf dem Server, daher lässt sich die Datei nicht herunterladen. Löschen Sie sie und laden Sie die Datei erneut hoch.</translation>
    </message>
    <message>
        <source>The last chunk of &quot;%1&quot; carries no SHA-256 of the file, so what its chunks give cannot be checked; it is not downloaded.</source>
        <translation>Der letzte Teil von „%1“ trägt keinen SHA-256 der Datei, daher lässt sich nicht prüfen, was die Teile ergeben; die Datei wird nicht heruntergeladen.</translation>
    </message>
    <message>
        <source>The chunks of &quot;%1&quot; do not make up the stored file (%2 bytes in them, %3 announced); it cannot be downloaded.</source>
        <translation>Die Teile von „%1“ ergeben nicht die gespeicherte Datei (%2 Bytes darin, %3 angekündigt); die Datei kann nicht heruntergeladen werden.</translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2</source>
        <translation>Kann „%1“ nicht schreiben: %2</translation>
    </message>
    <message>
        <source>The download of &quot;%1&quot; is damaged: its chunks do not give the file that was stored (the SHA-256 differs). &quot;%2&quot; was left as it was.</source>
        <translation>Der Download von „%1“ ist beschädigt: Die Teile ergeben nicht die Datei, die gespeichert wurde (der SHA-256 weicht ab). „%2“ blieb, wie es war.</translation>
    </message>
    <message>
        <source> (incomplete: %1 of %2 chunks missing)</source>
        <translation> (unvollständig: %1 von %2 Teilen fehlen)</translation>
    </message>
    <message>
        <source>Cannot delete files in &quot;%1&quot;</source>
        <translation>Kann Dateien in „%1“ nicht löschen</translation>
    </message>
    <message>
        <source>Each file to download needs one destination.</source>
        <translation>Jede herunterzuladende Datei braucht genau ein Ziel.</translation>
    </message>
    <message>
        <source>The download of &quot;%1&quot; was cancelled; &quot;%2&quot; was left as it was.</source>
        <translation>Der Download von „%1“ wurde abgebrochen; „%2“ blieb, wie es war.</translation>
    </message>
    <message>
        <source> %1 of %2 files were downloaded before it; the rest were not.</source>
        <translation> %1 von %2 Dateien wurden vorher heruntergeladen, die übrigen nicht.</translation>
    </message>
    <message>
        <source>Cannot download &quot;%1&quot;</source>
        <translation>Kann „%1“ nicht herunterladen</translation>
    </message>
    <message>
        <source>Cannot download &quot;%1&quot;: the server sent no data for it.</source>
        <translation>Kann „%1“ nicht herunterladen: Der Server hat keine Daten dafür gesendet.</translation>
    </message>
    <message>
        <source>The download of &quot;%1&quot; is damaged: %2 bytes arrived, %3 were stored.</source>
        <translation>Der Download von „%1“ ist beschädigt: %2 Bytes sind angekommen, %3 waren gespeichert.</translation>
    </message>
    <message>
        <source>The server announced %1 bytes of data for &quot;%2&quot;, which cannot hold a stored file of %3 bytes; the download was refused before anything was written.</source>
        <translation>Der Server hat %1 Bytes Daten für „%2“ angekündigt, die keine gespeicherte Datei von %3 Bytes enthalten können; der Download wurde abgelehnt, bevor etwas geschrieben wurde.</translation>
    </message>
    <message>
        <source>The server announced %1 bytes of data for &quot;%2&quot;, which cannot hold a stored file of %3 encoded bytes as its part was listed with bytes; the download was refused before anything was written.</source>
        <translation>Der Server hat %1 Bytes Daten für „%2“ angekündigt, die keine gespeicherte Datei enthalten können, deren Teil mit %3 kodierten Bytes aufgelistet wurde; der Download wurde abgelehnt, bevor etwas geschrieben wurde.</translation>
    </message>
    <message>
        <source>The server announced %1 bytes of data for &quot;%2&quot;, which cannot hold a stored file of up to %3 bytes; the download was refused before anything was written.</source>
        <translation>Der Server hat %1 Bytes Daten für „%2“ angekündigt, die keine gespeicherte Datei von bis zu %3 Bytes enthalten können; der Download wurde abgelehnt, bevor etwas geschrieben wurde.</translation>
    </message>
    <message>
        <source>The stored data of &quot;%1&quot; is damaged (not valid base64).</source>
        <translation>Die gespeicherten Daten von „%1“ sind beschädigt (kein gültiges Base64).</translation>
    </message>
    <message>
        <source>The server sent more data for &quot;%1&quot; than the %2 bytes listed; the download was stopped.</source>
        <translation>Der Server hat für „%1“ mehr Daten gesendet als die aufgelisteten %2 Bytes; der Download wurde angehalten.</translation>
    </message>
    <message>
        <source>The stored data of &quot;%1&quot; is %2.</source>
        <translation>Die gespeicherten Daten von „%1“ sind %2.</translation>
    </message>
    <message>
        <source>The disk is full: cannot write &quot;%1&quot;; %2 more bytes are needed.</source>
        <translation>Der Datenträger ist voll: Kann „%1“ nicht schreiben; es werden %2 Bytes mehr gebraucht.</translation>
    </message>
    <message>
        <source>The disk is full: cannot write &quot;%1&quot;; at least %2 more bytes are needed.</source>
        <translation>Der Datenträger ist voll: Kann „%1“ nicht schreiben; es werden mindestens %2 Bytes mehr gebraucht.</translation>
    </message>
    <message>
        <source>The message for &quot;%1&quot; would have %2 bytes, more than the limit of %3; nothing was sent.</source>
        <translation>Die Nachricht für „%1“ hätte %2 Bytes, mehr als die Grenze von %3; es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Cannot create the folder &quot;%1&quot;</source>
        <translation>Kann den Ordner „%1“ nicht anlegen</translation>
    </message>
    <message>
        <source>Cannot delete the folder &quot;%1&quot;</source>
        <translation>Kann den Ordner „%1“ nicht löschen</translation>
    </message>
    <message>
        <source>Cannot rename the folder &quot;%1&quot; to &quot;%2&quot;</source>
        <translation>Kann den Ordner „%1“ nicht in „%2“ umbenennen</translation>
    </message>
    <message>
        <source>%1: a folder inside it is left</source>
        <translation>%1: Ein Ordner darin ist übrig</translation>
    </message>
    <message>
        <source>Not all of the folder %1 could be deleted. Left on the server:
%2</source>
        <translation>Der Ordner %1 konnte nicht ganz gelöscht werden. Auf dem Server übrig:
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; did not arrive in Inbox within %2 seconds. These files were sent but not moved to &quot;%3&quot;: %4</source>
        <translation>„%1“ ist nicht innerhalb von %2 Sekunden im Posteingang angekommen. Diese Dateien wurden gesendet, aber nicht nach „%3“ verschoben: %4</translation>
    </message>
    <message>
        <source>These files were sent but could not be moved to &quot;%1&quot;; they are in Inbox: %2</source>
        <translation>Diese Dateien wurden gesendet, konnten aber nicht nach „%1“ verschoben werden; sie sind im Posteingang: %2</translation>
    </message>
    <message>
        <source>The server sent more than %1 MiB of headers without the structure of their messages; such listings are refused.</source>
        <translation>Der Server hat mehr als %1 MiB Header ohne die Struktur ihrer Nachrichten gesendet; solche Auflistungen werden abgelehnt.</translation>
    </message>
    <message>
        <source>The folder %1 only holds other folders on the server; it has no files.</source>
        <translation>Der Ordner %1 enthält auf dem Server nur andere Ordner; er hat keine Dateien.</translation>
    </message>
    <message>
        <source>The server refused to open %1</source>
        <translation>Der Server hat abgelehnt, %1 zu öffnen</translation>
    </message>
    <message>
        <source>The server refused to open the folder %1</source>
        <translation>Der Server hat abgelehnt, den Ordner %1 zu öffnen</translation>
    </message>
    <message>
        <source>The folder %1 does not exist on the server (any more): %2</source>
        <translation>Der Ordner %1 existiert nicht (mehr) auf dem Server: %2</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; has changed on the server since it was listed. Refresh the list and try again.</source>
        <translation>Der Ordner „%1“ hat sich auf dem Server verändert, seit er aufgelistet wurde. Aktualisieren Sie die Liste und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Cannot move files from &quot;%1&quot; to &quot;%2&quot;</source>
        <translation>Kann Dateien nicht von „%1“ nach „%2“ verschieben</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>The files to move are no longer in &quot;%1&quot;.</source>
        <translation>Die zu verschiebenden Dateien sind nicht mehr in „%1“.</translation>
    </message>
    <message>
        <source>Uploading %1 (%2 of %3)</source>
        <translation>Lade %1 hoch (%2 von %3)</translation>
    </message>
    <message>
        <source>The folder path %1 has an empty folder name in it.</source>
        <translation>Der Ordnerpfad %1 enthält einen leeren Ordnernamen.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be made on this server: it keeps no folders inside folders.</source>
        <translation>Der Ordner %1 kann auf diesem Server nicht angelegt werden: Er führt keine Ordner in Ordnern.</translation>
    </message>
    <message>
        <source>The folder name &quot;%1&quot; contains &quot;%2&quot;, which this server uses between folder levels. Choose a name without &quot;%2&quot;.</source>
        <translation>Der Ordnername „%1“ enthält „%2“, das dieser Server zwischen Ordnerebenen verwendet. Wählen Sie einen Namen ohne „%2“.</translation>
    </message>
    <message>
        <source>The upload of &quot;%1&quot; was cancelled before it was delivered.</source>
        <translation>Das Hochladen von „%1“ wurde abgebrochen, bevor die Datei zugestellt war.</translation>
    </message>
    <message>
        <source>The upload was cancelled; no file was delivered.</source>
        <translation>Das Hochladen wurde abgebrochen; es wurde keine Datei zugestellt.</translation>
    </message>
    <message>
        <source>Only some of its chunks were sent; delete the incomplete file and upload it again.</source>
        <translation>Nur einige ihrer Teile wurden gesendet; löschen Sie die unvollständige Datei und laden Sie sie erneut hoch.</translation>
    </message>
    <message>
        <source>%1: only some of its chunks were sent; delete the incomplete file and upload it again</source>
        <translation>%1: Nur einige ihrer Teile wurden gesendet; löschen Sie die unvollständige Datei und laden Sie sie erneut hoch</translation>
    </message>
    <message>
        <source>%1: not sent</source>
        <translation>%1: nicht gesendet</translation>
    </message>
    <message>
        <source>%1: stored in &quot;%2&quot;</source>
        <translation>%1: in „%2“ gespeichert</translation>
    </message>
    <message>
        <source>%1: delivered, but waiting in Inbox</source>
        <translation>%1: zugestellt, wartet aber im Posteingang</translation>
    </message>
    <message>
        <source>The message for &quot;%1&quot; came out at another size than announced.</source>
        <translation>Die Nachricht für „%1“ hat eine andere Größe als angekündigt.</translation>
    </message>
    <message>
        <source>Cannot upload %1: its name contains &apos;%2&apos;, which the name of a stored file cannot hold (nor any of : ? | &gt; &quot;). Rename it first.</source>
        <translation>Kann %1 nicht hochladen: Der Name enthält das Zeichen &apos;%2&apos;, das im Namen einer gespeicherten Datei nicht vorkommen darf (ebenso wenig wie : ? | &gt; &quot;). Benennen Sie die Datei zuerst um.</translation>
    </message>
    <message>
        <source>Cannot upload %1: there is no such file.</source>
        <translation>Kann %1 nicht hochladen: Diese Datei gibt es nicht.</translation>
    </message>
    <message>
        <source>Cannot upload %1: it is a directory.</source>
        <translation>Kann %1 nicht hochladen: Es ist ein Verzeichnis.</translation>
    </message>
    <message>
        <source>Cannot upload %1: it is not a regular file.</source>
        <translation>Kann %1 nicht hochladen: Es ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>Cannot upload %1: it is not readable.</source>
        <translation>Kann %1 nicht hochladen: Die Datei ist nicht lesbar.</translation>
    </message>
    <message>
        <source>Each file to upload needs one stored name.</source>
        <translation>Jede hochzuladende Datei braucht genau einen gespeicherten Namen.</translation>
    </message>
    <message>
        <source>
(The server refused a message of %1 bytes as too large without having named a limit; trying again in messages of at most %2 bytes failed too. Set MaxMessageSize to a size the server takes.)</source>
        <translation>
(Der Server hat eine Nachricht von %1 Bytes als zu groß abgelehnt, ohne eine Grenze genannt zu haben; ein neuer Versuch in Nachrichten von höchstens %2 Bytes ist ebenfalls fehlgeschlagen. Setzen Sie MaxMessageSize auf eine Größe, die der Server annimmt.)</translation>
    </message>
    <message>
        <source>The upload of &quot;%1&quot; was cancelled before it was sent.</source>
        <translation>Das Hochladen von „%1“ wurde abgebrochen, bevor die Datei gesendet war.</translation>
    </message>
    <message>
        <source>damaged or encrypted with another pass phrase</source>
        <translation>beschädigt oder mit einer anderen Passphrase verschlüsselt</translation>
    </message>
    <message>
        <source>Cannot encrypt %1: it is not a regular file</source>
        <translation>Kann %1 nicht verschlüsseln: Es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>Cannot decrypt %1: it is not a regular file</source>
        <translation>Kann %1 nicht entschlüsseln: Es ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>Cannot open %1 for reading: %2</source>
        <translation>Kann %1 nicht zum Lesen öffnen: %2</translation>
    </message>
    <message>
        <source>Cannot encrypt %1: it has %2 bytes, and files of 4 GiB (%3 bytes) or more are not supported</source>
        <translation>Kann %1 nicht verschlüsseln: Die Datei hat %2 Bytes, und Dateien ab 4 GiB (%3 Bytes) werden nicht unterstützt</translation>
    </message>
    <message>
        <source>Cannot decrypt %1: it has %2 bytes, and files of 4 GiB (%3 bytes) or more are not supported</source>
        <translation>Kann %1 nicht entschlüsseln: Die Datei hat %2 Bytes, und Dateien ab 4 GiB (%3 Bytes) werden nicht unterstützt</translation>
    </message>
    <message>
        <source>Cannot create %1: %2</source>
        <translation>Kann %1 nicht anlegen: %2</translation>
    </message>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>Kann %1 nicht speichern: %2</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Kann %1 nicht schreiben: %2</translation>
    </message>
    <message>
        <source>Cannot encrypt %1: it changed while it was read (%2 of %3 bytes)</source>
        <translation>Kann %1 nicht verschlüsseln: Die Datei hat sich beim Lesen verändert (%2 von %3 Bytes)</translation>
    </message>
    <message>
        <source>Cannot decrypt %1: it changed while it was read (%2 of %3 bytes)</source>
        <translation>Kann %1 nicht entschlüsseln: Die Datei hat sich beim Lesen verändert (%2 von %3 Bytes)</translation>
    </message>
    <message>
        <source>Cannot decrypt %1: it is %2</source>
        <translation>Kann %1 nicht entschlüsseln: Die Datei ist %2</translation>
    </message>
    <message>
        <source>Cannot decrypt %1: a container&apos;s name ends in &quot;%2&quot; after the name of the file it holds</source>
        <translation>Kann %1 nicht entschlüsseln: Der Name eines Containers endet auf „%2“ nach dem Namen der Datei, die er enthält</translation>
    </message>
    <message>
        <source>Cannot decrypt %1: it is not a format-2 container (it is damaged, or of format 1)</source>
        <translation>Kann %1 nicht entschlüsseln: Es ist kein Container im Format 2 (er ist beschädigt oder im Format 1)</translation>
    </message>
    <message>
        <source>The encryption library (libsodium) could not be initialised.</source>
        <translation>Die Verschlüsselungsbibliothek (libsodium) konnte nicht initialisiert werden.</translation>
    </message>
    <message>
        <source>A container key needs a salt of %1 bytes, not %2.</source>
        <translation>Ein Containerschlüssel braucht ein Salt von %1 Bytes, nicht %2.</translation>
    </message>
    <message>
        <source>The container key could not be derived: Argon2id needs %1 MiB of memory that is not available.</source>
        <translation>Der Containerschlüssel konnte nicht abgeleitet werden: Argon2id braucht %1 MiB Speicher, die nicht verfügbar sind.</translation>
    </message>
    <message>
        <source>the stream</source>
        <translation>den Datenstrom</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Kann %1 nicht lesen: %2</translation>
    </message>
    <message>
        <source>of container version %1, which this program does not read (it reads %2 and %3)</source>
        <translation>von der Containerversion %1, die dieses Programm nicht liest (es liest %2 und %3)</translation>
    </message>
    <message>
        <source>damaged: its header claims %1 bytes where version %2 has %3</source>
        <translation>beschädigt: Der Kopf gibt %1 Bytes an, wo Version %2 %3 hat</translation>
    </message>
    <message>
        <source>sealed with a key that takes %1 passes over %2 KiB to derive, outside what this program accepts (%3 to %4 passes, %5 to %6 KiB)</source>
        <translation>mit einem Schlüssel versiegelt, dessen Ableitung %1 Durchgänge über %2 KiB braucht, außerhalb dessen, was dieses Programm annimmt (%3 bis %4 Durchgänge, %5 bis %6 KiB)</translation>
    </message>
    <message>
        <source>not the file stored under this name, or damaged or encrypted with another pass phrase</source>
        <translation>nicht die unter diesem Namen gespeicherte Datei, oder beschädigt oder mit einer anderen Passphrase verschlüsselt</translation>
    </message>
    <message>
        <source>Argon2id limits of %1 passes and %2 KiB are outside what readers accept.</source>
        <translation>Argon2id-Grenzen von %1 Durchgängen und %2 KiB liegen außerhalb dessen, was Leser annehmen.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; in %2 is %3, not a port from 1 to 65535.</source>
        <translation>Die Einstellung „%1“ in %2 ist %3, kein Port von 1 bis 65535.</translation>
    </message>
    <message>
        <source>no file at %1</source>
        <translation>keine Datei unter %1</translation>
    </message>
    <message>
        <source> or </source>
        <translation> oder </translation>
    </message>
    <message>
        <source>The desktop&apos;s keychain cannot be reached: Stowbox&apos;s keychain module could not be loaded (%1). Reinstall Stowbox.</source>
        <translation>Der Schlüsselbund des Desktops ist nicht erreichbar: Das Schlüsselbundmodul von Stowbox konnte nicht geladen werden (%1). Installieren Sie Stowbox neu.</translation>
    </message>
    <message>
        <source>The desktop&apos;s keychain could not read a Stowbox secret: %1</source>
        <translation>Der Schlüsselbund des Desktops konnte ein Geheimnis von Stowbox nicht lesen: %1</translation>
    </message>
    <message>
        <source>The desktop&apos;s keychain could not store a Stowbox secret: %1</source>
        <translation>Der Schlüsselbund des Desktops konnte ein Geheimnis von Stowbox nicht speichern: %1</translation>
    </message>
    <message>
        <source>The desktop&apos;s keychain could not remove a Stowbox secret: %1</source>
        <translation>Der Schlüsselbund des Desktops konnte ein Geheimnis von Stowbox nicht entfernen: %1</translation>
    </message>
    <message>
        <source>Cannot read the settings file %1: %2. Nothing was changed or sent.</source>
        <translation>Kann die Einstellungsdatei %1 nicht lesen: %2. Es wurde nichts geändert oder gesendet.</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged at line %2: %3. Repair or remove it; nothing was changed or sent.</source>
        <translation>Die Einstellungsdatei %1 ist in Zeile %2 beschädigt: %3. Reparieren oder entfernen Sie sie; es wurde nichts geändert oder gesendet.</translation>
    </message>
    <message>
        <source>it is not UTF-8 text</source>
        <translation>sie ist kein UTF-8-Text</translation>
    </message>
    <message>
        <source>it holds control characters</source>
        <translation>sie enthält Steuerzeichen</translation>
    </message>
    <message>
        <source>it is not &quot;key=value&quot;</source>
        <translation>sie ist nicht „Schlüssel=Wert“</translation>
    </message>
    <message>
        <source>the line is cut short (no line break ends it)</source>
        <translation>die Zeile ist abgeschnitten (kein Zeilenumbruch beendet sie)</translation>
    </message>
    <message>
        <source>The settings file %1 is damaged: %2. Repair or remove it; nothing was changed or sent.</source>
        <translation>Die Einstellungsdatei %1 ist beschädigt: %2. Reparieren oder entfernen Sie sie; es wurde nichts geändert oder gesendet.</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>sie ist leer</translation>
    </message>
    <message>
        <source>it has no ImapServer setting</source>
        <translation>sie hat keine Einstellung ImapServer</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; in %2 is missing or is not %3.</source>
        <translation>Die Einstellung „%1“ in %2 fehlt oder ist nicht %3.</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>ein Text</translation>
    </message>
    <message>
        <source>a whole number</source>
        <translation>eine ganze Zahl</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; could not be written to %2.</source>
        <translation>Die Einstellung „%1“ konnte nicht in %2 geschrieben werden.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; could not be removed from %2.</source>
        <translation>Die Einstellung „%1“ konnte nicht aus %2 entfernt werden.</translation>
    </message>
    <message>
        <source>1 or 2</source>
        <translation>1 oder 2</translation>
    </message>
    <message>
        <source>The container format is 1 or 2, not %1.</source>
        <translation>Das Containerformat ist 1 oder 2, nicht %1.</translation>
    </message>
    <message>
        <source>a salt of 16 bytes in base64</source>
        <translation>ein Salt von 16 Bytes in Base64</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; in %2 is %3, not a number of bytes (0 for no limit).</source>
        <translation>Die Einstellung „%1“ in %2 ist %3, keine Anzahl Bytes (0 für keine Grenze).</translation>
    </message>
    <message>
        <source>The user name could not be saved to %1.</source>
        <translation>Der Benutzername konnte nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; is &quot;%2&quot;: an authorization server address must start with https:// (or http:// on 127.0.0.1 or localhost).</source>
        <translation>Die Einstellung „%1“ ist „%2“: Die Adresse eines Autorisierungsservers muss mit https:// beginnen (oder mit http:// bei 127.0.0.1 oder localhost).</translation>
    </message>
    <message>
        <source>The setting &quot;AuthMethod&quot; in %1 is &quot;%2&quot;, not password or oauth2.</source>
        <translation>Die Einstellung „AuthMethod“ in %1 ist „%2“, nicht password oder oauth2.</translation>
    </message>
    <message>
        <source>The sign-in method is password or oauth2, not &quot;%1&quot;.</source>
        <translation>Die Anmeldemethode ist password oder oauth2, nicht „%1“.</translation>
    </message>
    <message>
        <source>The OAuth provider is google, microsoft or custom, not &quot;%1&quot;.</source>
        <translation>Der OAuth-Anbieter ist google, microsoft oder custom, nicht „%1“.</translation>
    </message>
    <message>
        <source> (in %1)</source>
        <translation> (in %1)</translation>
    </message>
    <message>
        <source>The setting &quot;UploadMethod&quot; in %1 is &quot;%2&quot;, not smtp or append.</source>
        <translation>Die Einstellung „UploadMethod“ in %1 ist „%2“, nicht smtp oder append.</translation>
    </message>
    <message>
        <source>The upload method is smtp or append, not &quot;%1&quot;.</source>
        <translation>Die Hochlademethode ist smtp oder append, nicht „%1“.</translation>
    </message>
    <message>
        <source>The authorization server %1 answered HTTP %2 without an OAuth answer.</source>
        <translation>Der Autorisierungsserver %1 hat mit HTTP %2 ohne OAuth-Antwort geantwortet.</translation>
    </message>
    <message>
        <source>Cannot receive the browser&apos;s answer: no port on 127.0.0.1 could be opened.</source>
        <translation>Kann die Antwort des Browsers nicht empfangen: Auf 127.0.0.1 ließ sich kein Port öffnen.</translation>
    </message>
    <message>
        <source>The sign-in was cancelled.</source>
        <translation>Die Anmeldung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The sign-in was refused: %1</source>
        <translation>Die Anmeldung wurde abgelehnt: %1</translation>
    </message>
    <message>
        <source>The browser&apos;s answer holds no authorization code; sign in again.</source>
        <translation>Die Antwort des Browsers enthält keinen Autorisierungscode; melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>The authorization server %1 refused the sign-in: %2</source>
        <translation>Der Autorisierungsserver %1 hat die Anmeldung abgelehnt: %2</translation>
    </message>
    <message>
        <source>no bearer token in its answer</source>
        <translation>kein Bearer-Token in seiner Antwort</translation>
    </message>
    <message>
        <source>No answer from the browser within %1 seconds; sign in again.</source>
        <translation>Keine Antwort vom Browser innerhalb von %1 Sekunden; melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>The authorization server %1 gave no device code: %2</source>
        <translation>Der Autorisierungsserver %1 hat keinen Gerätecode geliefert: %2</translation>
    </message>
    <message>
        <source>The authorization server %1 answered without a bearer token.</source>
        <translation>Der Autorisierungsserver %1 hat ohne Bearer-Token geantwortet.</translation>
    </message>
    <message>
        <source>The code was not entered in time; sign in again.</source>
        <translation>Der Code wurde nicht rechtzeitig eingegeben; melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>The sign-in was not granted: %1</source>
        <translation>Die Anmeldung wurde nicht gewährt: %1</translation>
    </message>
    <message>
        <source>No authorization server is set for the OAuth sign-in: choose a provider (config set OAuthProvider google|microsoft) or set OAuthTokenUrl and OAuthAuthorizeUrl.</source>
        <translation>Für die OAuth-Anmeldung ist kein Autorisierungsserver eingestellt: Wählen Sie einen Anbieter (config set OAuthProvider google|microsoft) oder setzen Sie OAuthTokenUrl und OAuthAuthorizeUrl.</translation>
    </message>
    <message>
        <source>No OAuth client ID is set: register one with the provider and set it in Options or with: config set OAuthClientId ID</source>
        <translation>Es ist keine OAuth-Client-ID eingestellt: Registrieren Sie eine beim Anbieter und setzen Sie sie unter Optionen oder mit: config set OAuthClientId ID</translation>
    </message>
    <message>
        <source>The sign-in server %1 sent a head of more than %2 KiB, which no OAuth answer needs, so the sign-in was given up.</source>
        <translation>Der Anmeldeserver %1 hat einen Kopf von mehr als %2 KiB gesendet, den keine OAuth-Antwort braucht, daher wurde die Anmeldung aufgegeben.</translation>
    </message>
    <message>
        <source>The sign-in server %1 did not answer in HTTP.</source>
        <translation>Der Anmeldeserver %1 hat nicht in HTTP geantwortet.</translation>
    </message>
    <message>
        <source>The sign-in server %1 sent a damaged Content-Length.</source>
        <translation>Der Anmeldeserver %1 hat eine beschädigte Content-Length gesendet.</translation>
    </message>
    <message>
        <source>The sign-in server %1 sent a damaged chunk of its answer.</source>
        <translation>Der Anmeldeserver %1 hat einen beschädigten Abschnitt seiner Antwort gesendet.</translation>
    </message>
    <message>
        <source>The sign-in server %1 sent an answer of more than %2 KiB, which no OAuth answer needs, so the sign-in was given up.</source>
        <translation>Der Anmeldeserver %1 hat eine Antwort von mehr als %2 KiB gesendet, die keine OAuth-Antwort braucht, daher wurde die Anmeldung aufgegeben.</translation>
    </message>
    <message>
        <source>The sign-in server %1 closed the connection before its answer was complete.</source>
        <translation>Der Anmeldeserver %1 hat die Verbindung geschlossen, bevor seine Antwort vollständig war.</translation>
    </message>
    <message>
        <source>The sign-in server %1 closed the connection without answering.</source>
        <translation>Der Anmeldeserver %1 hat die Verbindung geschlossen, ohne zu antworten.</translation>
    </message>
    <message>
        <source>The connection to the sign-in server %1 failed: %2.</source>
        <translation>Die Verbindung mit dem Anmeldeserver %1 ist fehlgeschlagen: %2.</translation>
    </message>
    <message>
        <source>Cannot reach the authorization server %1: %2</source>
        <translation>Kann den Autorisierungsserver %1 nicht erreichen: %2</translation>
    </message>
    <message>
        <source>The sign-in server %1 did not answer in time: %2 bytes in %3 seconds; after the first %4 seconds (ReadTimeout) an answer must arrive at %5 bytes per second or more on average.</source>
        <translation>Der Anmeldeserver %1 hat nicht rechtzeitig geantwortet: %2 Bytes in %3 Sekunden; nach den ersten %4 Sekunden (ReadTimeout) muss eine Antwort im Durchschnitt mit mindestens %5 Bytes pro Sekunde eintreffen.</translation>
    </message>
    <message>
        <source>%1 has not signed in with the browser or a device code yet: sign in first.</source>
        <translation>%1 hat sich noch nicht mit dem Browser oder einem Gerätecode angemeldet: Melden Sie sich zuerst an.</translation>
    </message>
    <message>
        <source>The authorization server refused to renew the sign-in of %1: %2.</source>
        <translation>Der Autorisierungsserver hat abgelehnt, die Anmeldung von %1 zu erneuern: %2.</translation>
    </message>
    <message>
        <source>The authorization server %1 did not renew the sign-in of %2 (no bearer token in its answer).</source>
        <translation>Der Autorisierungsserver %1 hat die Anmeldung von %2 nicht erneuert (kein Bearer-Token in seiner Antwort).</translation>
    </message>
    <message>
        <source>The authorization server %1 did not renew the sign-in of %2: %3</source>
        <translation>Der Autorisierungsserver %1 hat die Anmeldung von %2 nicht erneuert: %3</translation>
    </message>
    <message>
        <source>The version service&apos;s answer cannot be read: %1.</source>
        <translation>Die Antwort des Versionsdienstes kann nicht gelesen werden: %1.</translation>
    </message>
    <message>
        <source>it is not a SOAP envelope</source>
        <translation>sie ist kein SOAP-Umschlag</translation>
    </message>
    <message>
        <source>its body is empty</source>
        <translation>ihr Body ist leer</translation>
    </message>
    <message>
        <source>it has no SOAP body</source>
        <translation>sie hat keinen SOAP-Body</translation>
    </message>
    <message>
        <source>The version service answered with a SOAP fault without a text.</source>
        <translation>Der Versionsdienst hat mit einem SOAP-Fehler ohne Text geantwortet.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; holds no result</source>
        <translation>&lt;%1&gt; enthält kein Ergebnis</translation>
    </message>
    <message>
        <source>&lt;%1&gt; holds several values and none is the result</source>
        <translation>&lt;%1&gt; enthält mehrere Werte, und keiner ist das Ergebnis</translation>
    </message>
    <message>
        <source>The version service address &quot;%1&quot; is not an http or https URL.</source>
        <translation>Die Adresse des Versionsdienstes „%1“ ist keine http- oder https-URL.</translation>
    </message>
    <message>
        <source>The version service at %1 did not answer within %2 seconds.</source>
        <translation>Der Versionsdienst unter %1 hat nicht innerhalb von %2 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>The version service at %1 sent an answer of more than %2 bytes.</source>
        <translation>Der Versionsdienst unter %1 hat eine Antwort von mehr als %2 Bytes gesendet.</translation>
    </message>
    <message>
        <source>The version service at %1 cannot be reached: %2</source>
        <translation>Der Versionsdienst unter %1 ist nicht erreichbar: %2</translation>
    </message>
    <message>
        <source>The version service at %1 answered HTTP %2 %3.</source>
        <translation>Der Versionsdienst unter %1 hat mit HTTP %2 %3 geantwortet.</translation>
    </message>
    <message>
        <source>The service description at %1 cannot be read: %2.</source>
        <translation>Die Dienstbeschreibung unter %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>The service description at %1 names no SOAP address for port %2 of service %3.</source>
        <translation>Die Dienstbeschreibung unter %1 nennt keine SOAP-Adresse für Port %2 des Dienstes %3.</translation>
    </message>
    <message>
        <source>The cancel came too late: &quot;%1&quot; was already delivered, and is stored in &quot;%2&quot;.</source>
        <translation>Der Abbruch kam zu spät: „%1“ war schon zugestellt und ist in „%2“ gespeichert.</translation>
    </message>
    <message>
        <source>The cancel came too late: &quot;%1&quot; was already delivered, and waits in Inbox.</source>
        <translation>Der Abbruch kam zu spät: „%1“ war schon zugestellt und wartet im Posteingang.</translation>
    </message>
    <message>
        <source>The cancel came too late: the files were already delivered.</source>
        <translation>Der Abbruch kam zu spät: Die Dateien waren schon zugestellt.</translation>
    </message>
    <message>
        <source>There is no container format %1.</source>
        <translation>Ein Containerformat %1 gibt es nicht.</translation>
    </message>
    <message>
        <source>Cannot make a private temporary directory: %1</source>
        <translation>Ein privates temporäres Verzeichnis lässt sich nicht anlegen: %1</translation>
    </message>
    <message>
        <source>The re-encryption was cancelled (%1 re-encrypted, %2 skipped, %3 failed so far). No stored file was deleted before its new copy was verified; run it again to finish.</source>
        <translation>Das Neuverschlüsseln wurde abgebrochen (bisher %1 neu verschlüsselt, %2 übersprungen, %3 fehlgeschlagen). Keine gespeicherte Datei wurde gelöscht, bevor ihre neue Kopie geprüft war; starten Sie es erneut, um es abzuschließen.</translation>
    </message>
    <message>
        <source>it is stored in one message together with other files (%1); it was left as it was.</source>
        <translation>sie ist mit anderen Dateien (%1) in einer Nachricht gespeichert; sie wurde unverändert gelassen.</translation>
    </message>
    <message>
        <source>it is stored in format 1, which carries no check, and read with the old pass phrase its content looks like random bytes: most likely it was stored with another pass phrase. It was left as it was.</source>
        <translation>sie ist in Format 1 gespeichert, das keine Prüfung enthält, und mit der alten Passphrase gelesen sieht ihr Inhalt wie Zufallsbytes aus: wahrscheinlich wurde sie mit einer anderen Passphrase gespeichert. Sie wurde unverändert gelassen.</translation>
    </message>
    <message>
        <source>already in format %1</source>
        <translation>schon in Format %1</translation>
    </message>
    <message>
        <source>its new copy, stored by an earlier run, was verified; the old copy was deleted</source>
        <translation>ihre neue Kopie aus einem früheren Lauf wurde geprüft; die alte Kopie wurde gelöscht</translation>
    </message>
    <message>
        <source>its new copy was not found in the folder after it was stored; the old copy was kept.</source>
        <translation>ihre neue Kopie war nach dem Speichern nicht im Ordner zu finden; die alte Kopie wurde behalten.</translation>
    </message>
    <message>
        <source>its new copy, read back from the server, is not the file that was stored</source>
        <translation>ihre neue Kopie, vom Server zurückgelesen, ist nicht die Datei, die gespeichert wurde</translation>
    </message>
    <message>
        <source>its new copy cannot be read back: %1</source>
        <translation>ihre neue Kopie lässt sich nicht zurücklesen: %1</translation>
    </message>
    <message>
        <source>%1; it was deleted again and the old copy was kept.</source>
        <translation>%1; sie wurde wieder gelöscht und die alte Kopie behalten.</translation>
    </message>
    <message>
        <source>%1; the old copy was kept.</source>
        <translation>%1; die alte Kopie wurde behalten.</translation>
    </message>
    <message>
        <source>the MaxMessageSize setting</source>
        <translation>die Einstellung MaxMessageSize</translation>
    </message>
    <message>
        <source>the SMTP server&apos;s SIZE, less room for the header fields it adds</source>
        <translation>das SIZE des SMTP-Servers, abzüglich Platz für die Kopfzeilen, die er hinzufügt</translation>
    </message>
    <message>
        <source>the IMAP server&apos;s APPENDLIMIT</source>
        <translation>das APPENDLIMIT des IMAP-Servers</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Keine Grenze</translation>
    </message>
</context>
<context>
    <name>TBrowserWait</name>
    <message>
        <source>Sign in with the browser</source>
        <translation>Im Browser anmelden</translation>
    </message>
    <message>
        <source>Finish the sign-in in your browser; Stowbox waits for its answer.</source>
        <translation>Schließen Sie die Anmeldung im Browser ab; Stowbox wartet auf die Antwort.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open this address in a browser on this computer:
</source>
        <translation>Öffnen Sie diese Adresse in einem Browser auf diesem Computer:
</translation>
    </message>
</context>
<context>
    <name>TFileIcons</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>%1 file</source>
        <translation>%1-Datei</translation>
    </message>
</context>
<context>
    <name>TFileList</name>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>The message does not give the size.</source>
        <translation>Die Nachricht nennt die Größe nicht.</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
</context>
<context>
    <name>TForm6</name>
    <message>
        <source>
Press &quot;Sign in with the browser&quot; in the login dialog.</source>
        <translation>
Klicken Sie im Anmeldedialog auf „Im Browser anmelden“.</translation>
    </message>
    <message>
        <source>Copyright © 2024 Ferrowick. All rights reserved.</source>
        <translation>Copyright © 2024 Ferrowick. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Gmail is a trademark of Google LLC.</source>
        <translation>Gmail ist eine Marke der Google LLC.</translation>
    </message>
    <message>
        <source>Connected to </source>
        <translation>Verbunden mit </translation>
    </message>
    <message>
        <source> as </source>
        <translation> als </translation>
    </message>
    <message>
        <source>You are logged in, but:
</source>
        <translation>Sie sind angemeldet, aber:
</translation>
    </message>
    <message>
        <source>unknown (%1)</source>
        <translation>unbekannt (%1)</translation>
    </message>
    <message>
        <source>New options require a new login.</source>
        <translation>Die neuen Optionen erfordern eine neue Anmeldung.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder. Only files can be uploaded: drop the files inside it instead.</source>
        <translation>„%1“ ist ein Ordner. Nur Dateien lassen sich hochladen: Ziehen Sie stattdessen die Dateien darin hierher.</translation>
    </message>
    <message>
        <source>Select file(s) to upload to Stowbox</source>
        <translation>Dateien zum Hochladen in Stowbox auswählen</translation>
    </message>
    <message>
        <source>Any file (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>No program on this computer opens &quot;%1&quot;.
Download it to a folder of your choice instead?</source>
        <translation>Kein Programm auf diesem Computer öffnet „%1“.
Stattdessen in einen Ordner Ihrer Wahl herunterladen?</translation>
    </message>
    <message>
        <source>Select location to save downloaded file</source>
        <translation>Speicherort für die heruntergeladene Datei wählen</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Container format 1</source>
        <translation>Containerformat 1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is stored in container format 1, which cannot show whether it was changed on the server or sealed with another pass phrase.
Read files stored in format 1 from now on?</source>
        <translation>„%1“ ist im Containerformat 1 gespeichert, das nicht zeigen kann, ob die Datei auf dem Server verändert oder mit einer anderen Passphrase versiegelt wurde.
Im Format 1 gespeicherte Dateien ab jetzt lesen?</translation>
    </message>
    <message>
        <source>Select directory for download</source>
        <translation>Ordner für den Download wählen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists already in %2.</source>
        <translation>„%1“ existiert schon in %2.</translation>
    </message>
    <message>
        <source>A folder name cannot contain &quot;/&quot;. To put a folder inside another, select that folder first, then choose New Folder.</source>
        <translation>Ein Ordnername kann kein „/“ enthalten. Um einen Ordner in einem anderen anzulegen, wählen Sie zuerst diesen aus und dann Neuer Ordner.</translation>
    </message>
    <message>
        <source>sub-folder</source>
        <translation>Unterordner</translation>
    </message>
    <message>
        <source>sub-folders</source>
        <translation>Unterordner</translation>
    </message>
    <message>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Folder Name</source>
        <translation>Ordnername</translation>
    </message>
    <message>
        <source>Please enter new folder name:</source>
        <translation>Bitte den Namen des neuen Ordners eingeben:</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot; from %2?</source>
        <translation>„%1“ aus %2 löschen?</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot; (%2) from %3?</source>
        <translation>„%1“ (%2) aus %3 löschen?</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Delete these %1 files (%2) from %3?</source>
        <translation>Diese %1 Dateien (%2) aus %3 löschen?</translation>
    </message>
    <message>
        <source>Delete the folder &quot;%1&quot; and the %2 in it?</source>
        <translation>Den Ordner „%1“ und die %2 darin löschen?</translation>
    </message>
    <message>
        <source>Delete the folder &quot;%1&quot; with its %2 and %3?</source>
        <translation>Den Ordner „%1“ mit seinen %2 und %3 löschen?</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; already holds a file named &quot;%2&quot;.</source>
        <translation>Der Ordner „%1“ enthält schon eine Datei namens „%2“.</translation>
    </message>
    <message>
        <source>Delete what the upload stored, as if the cancel had come in time?</source>
        <translation>Löschen, was das Hochladen gespeichert hat, als wäre der Abbruch rechtzeitig gekommen?</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Re-encrypted %1 files, skipped %2, failed %3.</source>
        <translation>%1 Dateien neu verschlüsselt, %2 übersprungen, %3 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>The files that failed are stored as they were.</source>
        <translation>Die fehlgeschlagenen Dateien bleiben gespeichert, wie sie waren.</translation>
    </message>
</context>
<context>
    <name>THelpHook</name>
    <message>
        <source>Stowbox Help</source>
        <translation>Stowbox-Hilfe</translation>
    </message>
    <message>
        <source>The Stowbox window</source>
        <translation>Das Stowbox-Fenster</translation>
    </message>
    <message>
        <source>Logging in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
</context>
<context>
    <name>TInboxNotice</name>
    <message>
        <source>File them into the selected folder</source>
        <translation>In den ausgewählten Ordner einordnen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was uploaded but waits in Inbox</source>
        <translation>„%1“ wurde hochgeladen, wartet aber im Posteingang</translation>
    </message>
    <message>
        <source>%1 uploaded files wait in Inbox: %2</source>
        <translation>%1 hochgeladene Dateien warten im Posteingang: %2</translation>
    </message>
</context>
<context>
    <name>TMainCommands</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Datei löschen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Rename Folder</source>
        <translation>Ordner umbenennen</translation>
    </message>
    <message>
        <source>Delete Folder</source>
        <translation>Ordner löschen</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Icons</source>
        <translation>Symbole</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Stowbox Help</source>
        <translation>Stowbox-Hilfe</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>About Stowbox</source>
        <translation>Über Stowbox</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
    <message>
        <source>Do&amp;wnload</source>
        <translation>He&amp;runterladen</translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation>&amp;Hochladen</translation>
    </message>
    <message>
        <source>&amp;Delete File</source>
        <translation>Datei &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>F&amp;older</source>
        <translation>&amp;Ordner</translation>
    </message>
    <message>
        <source>&amp;New Folder</source>
        <translation>&amp;Neuer Ordner</translation>
    </message>
    <message>
        <source>&amp;Rename Folder</source>
        <translation>Ordner &amp;umbenennen</translation>
    </message>
    <message>
        <source>&amp;Delete Folder</source>
        <translation>Ordner &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>&amp;Icons</source>
        <translation>&amp;Symbole</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Stowbox Help</source>
        <translation>Stowbox-&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Check for Updates</source>
        <translation>Nach &amp;Updates suchen</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>&amp;Download</source>
        <translation>&amp;Herunterladen</translation>
    </message>
    <message>
        <source>D&amp;elete File</source>
        <translation>Datei &amp;löschen</translation>
    </message>
    <message>
        <source>De&amp;lete Folder</source>
        <translation>Ordner lö&amp;schen</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
</context>
<context>
    <name>TPrivateTempDir</name>
    <message>
        <source>Cannot create a private temporary folder in &quot;%1&quot;: %2</source>
        <translation>Kann keinen privaten temporären Ordner in „%1“ anlegen: %2</translation>
    </message>
</context>
<context>
    <name>TProgressDisplay</name>
    <message>
        <source> (%1 of %2)</source>
        <translation> (%1 von %2)</translation>
    </message>
    <message>
        <source>Downloading %1%2</source>
        <translation>%1%2 wird heruntergeladen</translation>
    </message>
    <message>
        <source>Uploading %1%2</source>
        <translation>%1%2 wird hochgeladen</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Herunterladen...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>Hochladen...</translation>
    </message>
</context>
<context>
    <name>TReplaceQuestion</name>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <source>&amp;Keep Both</source>
        <translation>&amp;Beide behalten</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>Ü&amp;berspringen</translation>
    </message>
    <message>
        <source>Do the same for the other files</source>
        <translation>Für die übrigen Dateien ebenso verfahren</translation>
    </message>
    <message>
        <source>size unknown</source>
        <translation>Größe unbekannt</translation>
    </message>
    <message>
        <source>%1, modified %2</source>
        <translation>%1, geändert %2</translation>
    </message>
    <message>
        <source>Existing file: %1</source>
        <translation>Vorhandene Datei: %1</translation>
    </message>
    <message>
        <source>New file: %1</source>
        <translation>Neue Datei: %1</translation>
    </message>
</context>
<context>
    <name>TSmallDragView</name>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
</context>
<context>
    <name>TTransferNotice</name>
    <message>
        <source>Upload failed</source>
        <translation>Hochladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Upload finished</source>
        <translation>Hochladen abgeschlossen</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>Herunterladen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Download finished</source>
        <translation>Herunterladen abgeschlossen</translation>
    </message>
    <message>
        <source>&quot;%1&quot;</source>
        <translation>„%1“</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>%1 stored in %2.</source>
        <translation>%1 in %2 gespeichert.</translation>
    </message>
    <message>
        <source>%1 downloaded.</source>
        <translation>%1 heruntergeladen.</translation>
    </message>
</context>
<context>
    <name>TfrmConfig</name>
    <message>
        <source>Choose IMAP APPEND when the server limits sending, or for many small files.</source>
        <translation>Wählen Sie IMAP APPEND, wenn der Server das Senden begrenzt, oder für viele kleine Dateien.</translation>
    </message>
    <message>
        <source>Mail (SMTP) sends each file to the account and files it from Inbox. IMAP APPEND writes it straight into its folder: no SMTP server, nothing passes through Inbox, and small files go several at a time.</source>
        <translation>Mail (SMTP) sendet jede Datei an das Konto und ordnet sie aus dem Posteingang ein. IMAP APPEND schreibt sie direkt in ihren Ordner: kein SMTP-Server, nichts geht durch den Posteingang, und kleine Dateien gehen zu mehreren auf einmal.</translation>
    </message>
    <message>
        <source>Files cannot be recovered without the pass phrase they were stored with. Leave both fields empty to keep the current one.</source>
        <translation>Ohne die Passphrase, mit der sie gespeichert wurden, lassen sich Dateien nicht wiederherstellen. Lassen Sie beide Felder leer, um die jetzige zu behalten.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; ist keine gültige ganze Zahl</translation>
    </message>
    <message>
        <source>Stowbox Configuration</source>
        <translation>Stowbox-Einstellungen</translation>
    </message>
    <message>
        <source>IMAP4 Server:</source>
        <translation>IMAP4-Server:</translation>
    </message>
    <message>
        <source>IMAP4 Port:</source>
        <translation>IMAP4-Port:</translation>
    </message>
    <message>
        <source>Connect to IMAP4 server via SSL</source>
        <translation>IMAP4-Server über SSL verbinden</translation>
    </message>
    <message>
        <source>SMTP Server:</source>
        <translation>SMTP-Server:</translation>
    </message>
    <message>
        <source>SMTP Port:</source>
        <translation>SMTP-Port:</translation>
    </message>
    <message>
        <source>Use TLS for the SMTP Connection</source>
        <translation>TLS für SMTP verwenden</translation>
    </message>
    <message>
        <source>Use same credentials from main login</source>
        <translation>Zugangsdaten der Anmeldung nutzen</translation>
    </message>
    <message>
        <source>SMTP User:</source>
        <translation>SMTP-Benutzer:</translation>
    </message>
    <message>
        <source>SMTP Password:</source>
        <translation>SMTP-Passwort:</translation>
    </message>
    <message>
        <source>SMTP Server requires login</source>
        <translation>SMTP verlangt Anmeldung</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>Pass phrase:</source>
        <translation>Passphrase:</translation>
    </message>
    <message>
        <source>Once more:</source>
        <translation>Noch einmal:</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>1: every version</source>
        <translation>1: jede Version</translation>
    </message>
    <message>
        <source>2: authenticated</source>
        <translation>2: authentifiziert</translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>Sign in with:</source>
        <translation>Anmelden mit:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>OAuth 2.0 (browser)</source>
        <translation>OAuth 2.0 (Browser)</translation>
    </message>
    <message>
        <source>Provider:</source>
        <translation>Anbieter:</translation>
    </message>
    <message>
        <source>Custom (settings file)</source>
        <translation>Eigener (Einstellungsdatei)</translation>
    </message>
    <message>
        <source>Client ID:</source>
        <translation>Client-ID:</translation>
    </message>
    <message>
        <source>Delete the stored sign-in (sign out)</source>
        <translation>Gespeicherte Anmeldung löschen (abmelden)</translation>
    </message>
    <message>
        <source>Uploads</source>
        <translation>Hochladen</translation>
    </message>
    <message>
        <source>Upload by:</source>
        <translation>Hochladen per:</translation>
    </message>
    <message>
        <source>Mail (SMTP)</source>
        <translation>Mail (SMTP)</translation>
    </message>
    <message>
        <source>Largest message:</source>
        <translation>Größte Nachricht:</translation>
    </message>
    <message>
        <source>Notify when a long transfer ends</source>
        <translation>Ende langer Übertragungen melden</translation>
    </message>
    <message>
        <source>Tells the desktop when an upload or download of more than a few seconds ends while this window is in the background.</source>
        <translation>Meldet dem Desktop, wenn ein Hoch- oder Herunterladen von mehr als ein paar Sekunden endet, während dieses Fenster im Hintergrund ist.</translation>
    </message>
    <message>
        <source>shared by everyone</source>
        <translation>von allen geteilt</translation>
    </message>
    <message>
        <source>your own, kept</source>
        <translation>Ihre eigene, bleibt</translation>
    </message>
    <message>
        <source>In use: </source>
        <translation>Verwendet: </translation>
    </message>
    <message>
        <source>known after the login</source>
        <translation>nach der Anmeldung bekannt</translation>
    </message>
    <message>
        <source>The two pass phrases differ.</source>
        <translation>Die beiden Passphrasen unterscheiden sich.</translation>
    </message>
    <message>
        <source>The two pass phrases differ. Type the same pass phrase in both fields.</source>
        <translation>Die beiden Passphrasen unterscheiden sich. Geben Sie in beide Felder dieselbe Passphrase ein.</translation>
    </message>
    <message>
        <source>No limit</source>
        <translation>Keine Grenze</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Files whose message would be larger are stored in chunks: a size such as 25 MiB, or empty to leave the limit to the server.</source>
        <translation>Dateien, deren Nachricht größer wäre, werden in Teilen gespeichert: eine Größe wie 25 MiB, oder leer, um die Grenze dem Server zu überlassen.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a message size: type one such as 25 MiB, or leave the field empty for no limit of your own</source>
        <translation>„%1“ ist keine Nachrichtengröße: Geben Sie eine wie 25 MiB ein, oder lassen Sie das Feld leer für keine eigene Grenze</translation>
    </message>
    <message>
        <source>Change the pass phrase?</source>
        <translation>Die Passphrase ändern?</translation>
    </message>
    <message>
        <source>&amp;Change Pass Phrase</source>
        <translation>Passphrase &amp;ändern</translation>
    </message>
    <message>
        <source>Files stored under the current pass phrase will no longer decrypt; those in format 1 would come back as garbage. Keep &quot;Re-encrypt&quot; ticked to store them again under the new one.</source>
        <translation>Dateien, die mit der jetzigen Passphrase gespeichert sind, lassen sich dann nicht mehr entschlüsseln; die im Format 1 kämen als unlesbare Daten zurück. Lassen Sie „Neu verschlüsseln“ angekreuzt, um sie mit der neuen erneut zu speichern.</translation>
    </message>
    <message>
        <source>Re-encrypt every stored file in format 2 after OK</source>
        <translation>Nach OK jede gespeicherte Datei im Format 2 neu verschlüsseln</translation>
    </message>
    <message>
        <source>Reads each stored file, stores it again in format 2 with the pass phrase in use, checks the new copy and only then deletes the old one.</source>
        <translation>Liest jede gespeicherte Datei, speichert sie im Format 2 mit der geltenden Passphrase erneut, prüft die neue Kopie und löscht erst dann die alte.</translation>
    </message>
</context>
<context>
    <name>TfrmFWKAboutBox</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TfrmLogin</name>
    <message>
        <source>Stowbox Login</source>
        <translation>Stowbox-Anmeldung</translation>
    </message>
    <message>
        <source>Please provide your IMAP or Google Account credentials:</source>
        <translation>Bitte geben Sie die Zugangsdaten Ihres IMAP- oder Google-Kontos ein:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>Sign in with the browser</source>
        <translation>Im Browser anmelden</translation>
    </message>
    <message>
        <source>Type your user name (the mail address) first.</source>
        <translation>Geben Sie zuerst Ihren Benutzernamen (die Mailadresse) ein.</translation>
    </message>
</context>
<context>
    <name>TfrmProgress</name>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cancel the transfer?</source>
        <translation>Übertragung abbrechen?</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
</context>
<context>
    <name>TfrmProgressWait</name>
    <message>
        <source>Stowbox - Please wait...</source>
        <translation>Stowbox - Bitte warten...</translation>
    </message>
    <message>
        <source>Please wait while Stowbox logs in...</source>
        <translation>Bitte warten, Stowbox meldet sich an...</translation>
    </message>
</context>
<context>
    <name>TransferDetail</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
    <message>
        <source>file %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
</context>
</TS>
