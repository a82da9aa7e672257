#!/usr/bin/env node
'use strict';
// Runs s3rver (its folder is the first argument, the rest are its own options) with a
// filesystem store whose writes replace an object whole, as S3 does: a read during a write
// gets the old object or the new one, never an empty or half-written metadata file (s3rver
// answers such a read with InternalError) nor a half-written body.
//   node s3rver_atomic.js <s3rver folder> -d <data> -a 127.0.0.1 -p 0 ...

const crypto = require('crypto');
const path = require('path');
const { Transform } = require('stream');

const [, , s3rverDir, ...options] = process.argv;
if (!s3rverDir) {
  console.error('usage: s3rver_atomic.js <s3rver folder> <s3rver options>');
  process.exit(2);
}
const requireFromS3rver = name => require(require.resolve(name, { paths: [s3rverDir] }));
const fs = requireFromS3rver('fs-extra');
const { pick, pickBy } = requireFromS3rver('lodash');
const FilesystemStore = require(path.join(s3rverDir, 'lib/stores/filesystem'));
const S3Object = require(path.join(s3rverDir, 'lib/models/object'));

let counter = 0;
// A file at the top of the bucket that no key maps to (the store's own files end in
// "_S3rver_<kind>"). The top folder is never removed, so a delete that empties the key's folder
// cannot remove the folder under a write.
const temporaryIn = bucketPath => path.join(bucketPath, `${process.pid}-${++counter}.partial`);

async function writeTemporary(bucketPath, content) {
  const temporary = temporaryIn(bucketPath);
  await fs.writeFile(temporary, content);
  return temporary;
}

// Renames the finished files into the key's folder, in order. A delete of that folder's last
// object may remove the folder while it is made (EEXIST) or before the first rename (ENOENT):
// make it again. Files not moved in the end are removed.
async function moveIntoPlace(moves) {
  for (let attempt = 0; ; ++attempt) {
    try {
      await fs.mkdirp(path.dirname(moves[0][1]));
      for (const [from, to] of moves) await fs.rename(from, to);
      return;
    } catch (err) {
      // Files already moved stay in place; the rest go on the next round.
      moves = moves.filter(([from]) => fs.existsSync(from));
      if ((err.code !== 'ENOENT' && err.code !== 'EEXIST') || attempt >= 20) {
        for (const [from] of moves) await fs.unlink(from).catch(() => {});
        throw err;
      }
    }
  }
}

// Writes a body (a buffer or a stream) to `file`; answers its size and MD5.
function writeBody(file, content) {
  return new Promise((resolve, reject) => {
    const md5Context = crypto.createHash('md5');
    const writeStream = fs.createWriteStream(file).on('error', reject);
    if (Buffer.isBuffer(content)) {
      md5Context.update(content);
      writeStream.on('finish', () => resolve([content.length, md5Context.digest('hex')]));
      writeStream.end(content);
      return;
    }
    let totalLength = 0;
    const counting = new Transform({
      transform(chunk, encoding, callback) {
        md5Context.update(chunk, encoding);
        totalLength += chunk.length;
        callback(null, chunk);
      },
    });
    content.on('error', reject);
    writeStream.on('finish', () => resolve([totalLength, md5Context.digest('hex')]));
    content.pipe(counting).pipe(writeStream);
  });
}

FilesystemStore.prototype.metadataJson = function (metadata) {
  return JSON.stringify(
    {
      ...pick(metadata, S3Object.ALLOWED_METADATA),
      ...pickBy(metadata, (value, key) => key.startsWith('x-amz-meta-')),
    },
    null,
    2,
  );
};

FilesystemStore.prototype.putMetadata = async function (bucket, key, metadata, md5) {
  const bucketPath = this.getBucketPath(bucket);
  const moves = [];
  if (md5) moves.push([await writeTemporary(bucketPath, md5), this.getResourcePath(bucket, key, 'object.md5')]);
  moves.push([await writeTemporary(bucketPath, this.metadataJson(metadata)), this.getResourcePath(bucket, key, 'metadata.json')]);
  await moveIntoPlace(moves);
};

FilesystemStore.prototype.putObject = async function (object) {
  const { bucket, key } = object;
  const bucketPath = this.getBucketPath(bucket);
  const body = temporaryIn(bucketPath);
  const [size, md5] = await writeBody(body, object.content);
  // The checksum and the metadata first, the body last: until the body is in place a reader
  // finds the old object or none.
  await moveIntoPlace([
    [await writeTemporary(bucketPath, md5), this.getResourcePath(bucket, key, 'object.md5')],
    [await writeTemporary(bucketPath, this.metadataJson(object.metadata)), this.getResourcePath(bucket, key, 'metadata.json')],
    [body, this.getResourcePath(bucket, key, 'object')],
  ]);
  return { size, md5 };
};

// The body is opened once and its size taken from that open file: a rewrite between a look at
// the path and the open no longer sends the new body cut to the old one's length.
FilesystemStore.prototype.getObject = async function (bucket, key, options) {
  let fd;
  try {
    fd = await fs.open(this.getResourcePath(bucket, key, 'object'), 'r');
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err;
  }
  let streaming = false;
  try {
    const stat = await fs.fstat(fd);
    const metadata = {
      ...(await this.getMetadata(bucket, key)),
      'last-modified': stat.mtime.toUTCString(),
      'content-length': stat.size,
    };
    const lastByte = Math.max(0, stat.size - 1);
    const range = {
      start: (options && options.start) || 0,
      end: Math.min((options && options.end) || Infinity, lastByte),
    };
    const ranged = options && (options.start !== undefined || options.end);
    if (range.start < 0 || Math.min(range.end, lastByte) < range.start) {
      // the range cannot be satisfied
      const object = new S3Object(bucket, key, null, metadata);
      if (ranged) object.range = range;
      return object;
    }
    const content = fs.createReadStream(null, { fd, start: range.start, end: range.end, autoClose: true });
    streaming = true;
    const object = new S3Object(bucket, key, content, metadata);
    if (ranged) object.range = range;
    return object;
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err;
  } finally {
    if (!streaming) await fs.close(fd).catch(() => {});
  }
};

FilesystemStore.prototype.deleteObject = async function (bucket, key) {
  // The body first: from then on the object is gone for readers.
  for (const kind of ['object', 'object.md5', 'metadata.json']) {
    await fs.unlink(this.getResourcePath(bucket, key, kind)).catch(err => {
      if (err.code !== 'ENOENT') throw err;
    });
  }
  // Folders left empty go; one that a write has just filled again stays.
  const bucketPath = this.getBucketPath(bucket);
  const parts = key.split('/');
  parts.pop();
  while (parts.length) {
    try {
      await fs.rmdir(path.join(bucketPath, ...parts));
    } catch (err) {
      if (err.code === 'ENOTEMPTY' || err.code === 'EEXIST' || err.code === 'ENOENT') break;
      throw err;
    }
    parts.pop();
  }
};

// s3rver takes any Signature Version 4 request of a known access key, whatever it was signed
// with, so a wrong secret went unnoticed. Each such request is checked here first, as S3 checks
// it: a signature made with another secret is answered 403 SignatureDoesNotMatch.
const AWSAccount = require(path.join(s3rverDir, 'lib/models/account'));
const Koa = requireFromS3rver('koa');

const uriEncode = (text, keepSlash) =>
  Array.from(Buffer.from(text, 'utf8'))
    .map(byte => {
      const c = String.fromCharCode(byte);
      if (/[A-Za-z0-9\-_.~]/.test(c) || (keepSlash && c === '/')) return c;
      return '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    })
    .join('');
const decode = text => {
  try {
    return decodeURIComponent(text);
  } catch (err) {
    return text;
  }
};
const hmac = (key, text) => crypto.createHmac('sha256', key).update(text, 'utf8').digest();
const sha256Hex = text => crypto.createHash('sha256').update(text, 'utf8').digest('hex');

// Why a request signed with AWS4-HMAC-SHA256 is refused, or null when its signature holds (or
// the access key is unknown: s3rver answers that itself).
function signatureRefusal(req) {
  const authorization = req.headers['authorization'] || '';
  if (!authorization.startsWith('AWS4-HMAC-SHA256 ')) return null;
  const fields = new Map(
    authorization
      .slice('AWS4-HMAC-SHA256 '.length)
      .split(',')
      .map(part => part.trim().split('='))
      .map(([key, ...value]) => [key, value.join('=')]),
  );
  const [accessKey, ...scopeParts] = (fields.get('Credential') || '').split('/');
  const account = AWSAccount.registry.get(accessKey);
  if (!account) return null;
  const secret = account.accessKeys.get(accessKey);
  const [rawPath, rawQuery = ''] = req.url.split(/\?(.*)/s);
  const canonicalUri = rawPath
    .split('/')
    .map(segment => uriEncode(decode(segment), false))
    .join('/');
  const query = rawQuery
    .split('&')
    .filter(Boolean)
    .map(pair => {
      const [name, ...value] = pair.split('=');
      return [uriEncode(decode(name), false), uriEncode(decode(value.join('=')), false)];
    })
    .sort(([a, x], [b, y]) => (a < b ? -1 : a > b ? 1 : x < y ? -1 : x > y ? 1 : 0))
    .map(([name, value]) => `${name}=${value}`)
    .join('&');
  const signedHeaders = fields.get('SignedHeaders') || '';
  const headers = signedHeaders
    .split(';')
    .map(name => `${name}:${String(req.headers[name] || '').trim().replace(/\s+/g, ' ')}\n`)
    .join('');
  const canonicalRequest = [req.method, canonicalUri, query, headers, signedHeaders,
                            req.headers['x-amz-content-sha256'] || ''].join('\n');
  const scope = scopeParts.join('/');
  const stringToSign = ['AWS4-HMAC-SHA256', req.headers['x-amz-date'] || '', scope, sha256Hex(canonicalRequest)].join('\n');
  let key = Buffer.from('AWS4' + secret, 'utf8');
  for (const part of scopeParts) key = hmac(key, part);
  const expected = hmac(key, stringToSign).toString('hex');
  return expected === fields.get('Signature') ? null : 'SignatureDoesNotMatch';
}

const koaCallback = Koa.prototype.callback;
Koa.prototype.callback = function () {
  const handle = koaCallback.call(this);
  return (req, res) => {
    const refusal = signatureRefusal(req);
    if (!refusal) return handle(req, res);
    // The body is read to its end first, so the client gets the answer rather than a reset.
    req.resume();
    req.on('end', () => {
      res.statusCode = 403;
      res.setHeader('Content-Type', 'application/xml');
      res.end(
        '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>' + refusal + '</Code><Message>The request ' +
          'signature we calculated does not match the signature you provided. Check your key and signing ' +
          'method.</Message></Error>',
      );
    });
  };
};

process.argv = [process.argv[0], path.join(s3rverDir, 'bin/s3rver.js'), ...options];
require(path.join(s3rverDir, 'bin/s3rver.js'));
