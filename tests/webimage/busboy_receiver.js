// A receiver for one multipart upload, parsed by busboy (an independent parser). Prints its port,
// then, after the upload, one JSON line with what busboy saw; each file part's content is written
// to OUT.N. Answers with the device's success text in Windows-1250.
'use strict';
const http = require('http');
const fs = require('fs');
const busboy = require('busboy');

const out = process.argv[2];
const server = http.createServer((req, res) => {
  const parts = [];
  const pending = [];
  let bb;
  try {
    bb = busboy({ headers: req.headers, preservePath: true, defParamCharset: 'utf8' });
  } catch (e) {
    console.log(JSON.stringify({ error: String(e) }));
    res.writeHead(400, { Connection: 'close' });
    res.end();
    server.close();
    return;
  }
  bb.on('file', (name, stream, info) => {
    const index = parts.length;
    const part = { name, filename: info.filename, mimeType: info.mimeType };
    parts.push(part);
    const chunks = [];
    stream.on('data', (d) => chunks.push(d));
    pending.push(new Promise((resolve) => stream.on('end', () => {
      const content = Buffer.concat(chunks);
      fs.writeFileSync(out + '.' + index, content);
      part.size = content.length;
      resolve();
    })));
  });
  bb.on('field', (name, value) => parts.push({ field: name, value }));
  bb.on('error', (e) => {
    console.log(JSON.stringify({ error: String(e) }));
    res.writeHead(400, { Connection: 'close' });
    res.end();
    server.close();
  });
  bb.on('close', () => {
    Promise.all(pending).then(() => {
      const page = Buffer.concat([Buffer.from('<p>MPFS ulo'), Buffer.from([0x9e]), Buffer.from('en</p>')]);
      res.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': page.length, Connection: 'close' });
      res.end(page);
      console.log(JSON.stringify({ method: req.method, url: req.url, httpVersion: req.httpVersion, parts }));
      server.close();
    });
  });
  req.pipe(bb);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
