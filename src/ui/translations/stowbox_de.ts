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
        <source>The folder already holds a file named &quot;%1&quot;.</source>
        <translation>Der Ordner enthält schon eine Datei namens „%1“.</translation>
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
</context>
<context>
    <name>THelpHook</name>
    <message>
        <source>Stowbox Help</source>
        <translation>Stowbox-Hilfe</translation>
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
        <source>&apos;%1&apos; is not a number of bytes (0 for the server&apos;s limit)</source>
        <translation>&apos;%1&apos; ist keine Anzahl Bytes (0 für die Grenze des Servers)</translation>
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
        <source>bytes; 0: the server&apos;s</source>
        <translation>Bytes; 0: die des Servers</translation>
    </message>
    <message>
        <source>Files whose message would be larger are stored in chunks. 0 leaves the limit to the server.</source>
        <translation>Dateien, deren Nachricht größer würde, werden in Teilen gespeichert. Bei 0 bestimmt der Server die Grenze.</translation>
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
